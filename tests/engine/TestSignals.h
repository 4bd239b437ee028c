#pragma once

#include "../../base/StereoFrame.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace halvex::test
{
using juce::StereoFrame;

/** A deterministic uniform noise source in −amplitude … +amplitude. */
class Noise
{
public:
    explicit Noise (juce::uint32 seed = 1) : state (seed) {}

    float Next (float amplitude)
    {
        state = state * 1664525u + 1013904223u;
        return amplitude * ((float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }

private:
    juce::uint32 state;
};

/** Noise of 0.5 on both lanes, from `seed`. */
inline std::vector<StereoFrame> NoiseFor (int numFrames, juce::uint32 seed)
{
    Noise noise (seed);
    std::vector<StereoFrame> frames ((size_t) numFrames);
    for (auto& frame : frames)
        frame = StereoFrame { noise.Next (0.5f), noise.Next (0.5f) };
    return frames;
}

/** A tone on the left, a noise burst on the right and a click on both, then silence for the
    echoes: three seconds at `rate`. */
inline std::vector<StereoFrame> ToneBurstAndClick (int rate)
{
    std::vector<StereoFrame> signal ((size_t) (3 * rate));
    for (int i = 0; i < rate / 4; ++i)
        signal[(size_t) i][0] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) rate);

    Noise noise (7u);
    for (int i = rate / 2; i < rate / 2 + rate / 10; ++i)
        signal[(size_t) i][1] = noise.Next (0.3f);

    signal[(size_t) rate] = StereoFrame { 0.8f, 0.8f };
    return signal;
}

/** Sample-for-sample equality of two renders. */
inline bool SameFrames (const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (StereoFrame x, StereoFrame y)
                       { return juce::exactlyEqual (x[0], y[0]) && juce::exactlyEqual (x[1], y[1]); });
}

/** Equality of two renders to the bit (NaN and the zeros' signs included). */
inline bool SameBits (const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (StereoFrame)) == 0;
}

/** The normalised knob position that selects a choice index. */
inline float ChoiceValue (int index, int numChoices) { return (float) index / (float) (numChoices - 1); }

/** The delay-time knob position for a display time of 1 … 16. */
inline float TimeValue (float time) { return (time - 1.0f) / 15.0f; }

} // namespace halvex::test
