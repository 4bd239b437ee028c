#include "FeedbackProcessors.h"

#include <juce_core/juce_core.h>

void DesignHighpass (OnePoleHighpass& filter, float rate, float angularFrequency) noexcept
{
    const float h = 2.0f * rate;
    const float l = 1.0f / (h + angularFrequency);
    filter.b0 = h * l;
    filter.b1 = -filter.b0;
    filter.a1 = (h - angularFrequency) * l;
}

void DesignLowpass (OnePoleLowpass& filter, float rate, float frequency) noexcept
{
    const float t = juce::jlimit (0.0f, 1.0f, 4.0f * frequency / rate);
    filter.c0 = t;
    filter.c1 = 1.0f - t;
}

void DesignPeakingEq (PeakingEqualiser& eq, float rate, float gainDb, float frequency) noexcept
{
    constexpr float bandwidthOctaves = 4.0f;

    if (eq.designValid && juce::exactlyEqual (rate, eq.cachedRate) && juce::exactlyEqual (frequency, eq.cachedFrequency)
        && juce::exactlyEqual (gainDb, eq.cachedGain) && juce::exactlyEqual (eq.cachedBandwidth, bandwidthOctaves))
        return;

    eq.designValid = gainDb > 0.02f || gainDb < -0.02f;
    eq.cachedRate = rate;
    eq.cachedFrequency = frequency;
    eq.cachedGain = gainDb;
    eq.cachedBandwidth = bandwidthOctaves;

    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w0 = (float) ((double) frequency * 6.283185307179586 / (double) rate);
    const float sn = std::sin (w0);
    const float cs = std::cos (w0);
    // ln 2 / 2 times the bandwidth of 4 octaves.
    const float alpha = (float) (std::sinh ((double) w0 * 1.3862943649291992 / (double) sn) * (double) sn);

    eq.b0 = 1.0f + alpha * a;
    eq.b1 = -2.0f * cs;
    eq.b2 = 1.0f - alpha * a;
    eq.a0 = 1.0f + alpha / a;
    eq.a1 = -2.0f * cs;
    eq.a2 = 1.0f - alpha / a;
}

juce::StereoFrame Compress (juce::StereoFrame v, OnePoleHighpass& sidechain, juce::StereoFrame& gain,
                            float threshold, float recovery) noexcept
{
    const juce::StereoFrame level = sidechain.Process (v);

    for (int lane = 0; lane < 2; ++lane)
    {
        float g = gain[lane];
        if (std::abs (level[lane] * g) > threshold)
            g = g / (std::abs (level[lane] / threshold) * recovery + 1.0f);
        else
            g = juce::jmin (g + (1.0f - g) * recovery, 1.0f);
        gain[lane] = g;
    }

    return v * gain;
}

float SweepEqFrequency (std::array<float, 3>& phases, float increment, float depth, float centreFrequency) noexcept
{
    // Three unrelated speeds, so the sum wanders without an audible period.
    phases[0] = WrapOscillatorPhase (phases[0] + 3.42f * increment);
    phases[1] = WrapOscillatorPhase (phases[1] + 4.0f * increment);
    phases[2] = WrapOscillatorPhase (phases[2] + 4.73f * increment);

    const float m = std::sin (phases[0]) + std::sin (phases[1]) + std::sin (phases[2]);
    return juce::jlimit (40.0f, 18000.0f, (depth * m * 1.25f + 1.0f) * centreFrequency);
}
