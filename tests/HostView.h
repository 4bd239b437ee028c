#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace halvex::test
{

/** The framework keeps these calls on the parameter base class, as hosts see them. */
inline juce::AudioProcessorParameter& AsHostSees (juce::AudioProcessorParameter& p) { return p; }
inline const juce::AudioProcessorParameter& AsHostSees (const juce::AudioProcessorParameter& p) { return p; }

/** What reached the host: value changes sent with notification, and gestures. */
struct HostSpy : juce::AudioProcessorListener
{
    explicit HostSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
        journal.push_back ("value " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++gestures;
        journal.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++gestures;
        journal.push_back ("end " + std::to_string (index));
    }

    struct Change
    {
        int index;
        float value;
    };

    juce::AudioProcessor& processor;
    std::vector<Change> changes;
    int gestures = 0;
    std::vector<std::string> journal; // "begin 3", "value 3", "end 3", in the order they came
};
} // namespace halvex::test
