#pragma once

#include "../base/AudioProcessorTolvane.h"

namespace halvex::test
{
/** The least an effect on the base has to say about itself: no programs, no editor, and its
    frames pass through untouched. Tests and benchmarks override the hooks they watch. */
class BareEffect : public juce::AudioProcessorTolvane
{
public:
    const juce::String getName() const override { return "Bare"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void UpdateControls() override {}
    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override { return input; }
};
} // namespace halvex::test
