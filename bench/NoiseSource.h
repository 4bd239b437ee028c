#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvex::bench
{
/** The benchmarks' input: the same uniform noise in every run and for every plug-in. */
inline void FillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1234);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);
}
} // namespace halvex::bench
