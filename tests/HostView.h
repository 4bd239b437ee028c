#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    struct Change
    {
        int index;
        float value;
    };

    juce::AudioProcessor& processor;
    std::vector<Change> changes;
    int gestures = 0;
};
} // namespace halvex::test
