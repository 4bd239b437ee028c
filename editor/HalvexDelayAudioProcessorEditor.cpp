#include "HalvexDelayAudioProcessorEditor.h"

HalvexDelayAudioProcessorEditor::HalvexDelayAudioProcessorEditor (HalvexDelayAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (464, 562);
}

HalvexDelayAudioProcessorEditor::~HalvexDelayAudioProcessorEditor() = default;

void HalvexDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff403c38));
}
