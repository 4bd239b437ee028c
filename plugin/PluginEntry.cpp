#include "../effect/HalvexDelayAudioProcessor.h"

// JUCE's plug-in wrappers call this once per instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvexDelayAudioProcessor();
}
