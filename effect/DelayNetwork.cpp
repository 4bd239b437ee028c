#include "HalvexDelayAudioProcessor.h"

juce::StereoFrame HalvexDelayAudioProcessor::ProcessFrame (juce::StereoFrame input)
{
    return input;
}
