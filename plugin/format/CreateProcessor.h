#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvex::format
{

/** A new instance of the plug-in's processor (JUCE's createPluginFilter, plugin/PluginEntry.cpp), told which format it plays in, as JUCE's own
    format clients tell it. */
inline std::unique_ptr<juce::AudioProcessor> CreateProcessor (juce::AudioProcessor::WrapperType format)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = format;
    juce::AudioProcessor::setTypeOfNextNewPlugin (format);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

} // namespace halvex::format
