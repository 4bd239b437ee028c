#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The names the plug-in goes by in LV2. Hosts keep them in their sessions and presets: the
    first release's names stand. */
namespace halvex::lv2::uris
{

inline const juce::String plugin { HALVEX_LV2_URI };
inline const juce::String ui = plugin + ":UI";
inline const juce::String stateString = plugin + ":StateString"; // the processor's state bytes
inline const juce::String program = plugin + ":Program";         // a factory program's index

inline juce::String PresetOf (int programIndex) { return plugin + ":preset" + juce::String (programIndex + 1); }

/** The patch property the first release gave a knob. */
inline juce::String PropertyOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return plugin + ":" + withId->paramID;
    return {};
}

inline constexpr float defaultBeatsPerMinute = 120.0f, defaultBeatsPerBar = 4.0f;

} // namespace halvex::lv2::uris
