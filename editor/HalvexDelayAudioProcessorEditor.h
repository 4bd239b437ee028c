#pragma once

#include "../effect/HalvexDelayAudioProcessor.h"

class HalvexDelayAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit HalvexDelayAudioProcessorEditor (HalvexDelayAudioProcessor& processor);
    ~HalvexDelayAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
};
