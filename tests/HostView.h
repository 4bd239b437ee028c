#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvex::test
{

/** The framework keeps these calls on the parameter base class, as hosts see them. */
inline juce::AudioProcessorParameter& AsHostSees (juce::AudioProcessorParameter& p) { return p; }
inline const juce::AudioProcessorParameter& AsHostSees (const juce::AudioProcessorParameter& p) { return p; }
} // namespace halvex::test
