#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace halvex::host
{

/** The plug-in's own state bytes out of what JUCE's hosting of a format saves for it
    (`formatName` as in `juce::PluginDescription::pluginFormatName`); throws HostError
    when they are not there.
*/
juce::MemoryBlock ExtractPluginState (const juce::String& formatName, const juce::MemoryBlock& hostState);

/** The reverse: host state that hands `pluginState` to the plug-in. LV2 states carry more
    than the plug-in's bytes, so the current host state is the template.
*/
juce::MemoryBlock WrapPluginState (const juce::String& formatName,
                                   const juce::MemoryBlock& pluginState,
                                   const juce::MemoryBlock& currentHostState);

/** The XML document of state bytes in JUCE's XML-in-binary form; null if they are not. */
std::unique_ptr<juce::XmlElement> ReadSettingsDocument (const juce::MemoryBlock& pluginState);

} // namespace halvex::host
