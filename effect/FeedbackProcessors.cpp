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

    // At half the rate the design divides by sin (w0) = 0 and the filter turns to NaN for good;
    // the sweep reaches 18 kHz, and the knob 4 kHz, so low rates need this. From 40 kHz up it
    // never applies.
    frequency = juce::jmin (frequency, 0.45f * rate);

    if (eq.designValid && juce::exactlyEqual (rate, eq.cachedRate) && juce::exactlyEqual (frequency, eq.cachedFrequency)
        && juce::exactlyEqual (gainDb, eq.cachedGain) && juce::exactlyEqual (eq.cachedBandwidth, bandwidthOctaves))
        return;

    eq.designValid = gainDb > 0.02f || gainDb < -0.02f;
    eq.cachedRate = rate;
    eq.cachedFrequency = frequency;
    eq.cachedGain = gainDb;
    eq.cachedBandwidth = bandwidthOctaves;

    if (! juce::exactlyEqual (gainDb, eq.amplitudeGain))
    {
        eq.amplitudeGain = gainDb;
        eq.amplitude = std::pow (10.0f, gainDb / 40.0f);
    }
    const float a = eq.amplitude;
    const float w0 = (float) ((double) frequency * 6.283185307179586 / (double) rate);
    const juce::StereoFrame cosSin = lanes::CosSin (w0, w0);
    const float cs = cosSin[0];
    const float sn = cosSin[1];
    // ln 2 / 2 times the bandwidth of 4 octaves; the argument is at least that, as sin w0 ≤ w0.
    const float alpha = (float) (lanes::Sinh ((double) w0 * 1.3862943649291992 / (double) sn) * (double) sn);

    eq.b0 = 1.0f + alpha * a;
    eq.b1 = -2.0f * cs;
    eq.b2 = 1.0f - alpha * a;
    eq.a0 = 1.0f + alpha / a;
    eq.a1 = -2.0f * cs;
    eq.a2 = 1.0f - alpha / a;

    eq.feedforward0 = eq.b0 / eq.a0;
    eq.feedforward1 = eq.b1 / eq.a0;
    eq.feedforward2 = eq.b2 / eq.a0;
    eq.feedback1 = -eq.a1 / eq.a0;
    eq.feedback2 = -eq.a2 / eq.a0;
}

// Both lanes at once and without branches: which lane is over the threshold changes from
// frame to frame, and a mispredicted branch costs more than computing both outcomes.
juce::StereoFrame Compress (juce::StereoFrame v, OnePoleHighpass& sidechain, juce::StereoFrame& gain,
                            float threshold, float recovery) noexcept
{
    using juce::StereoFrame;
    const StereoFrame level = sidechain.Process (v);
    const StereoFrame one { 1.0f, 1.0f };

    const StereoFrame pulledDown = gain / (lanes::Abs (level / threshold) * recovery + 1.0f);
    const StereoFrame recovered = gain + (1.0f - gain) * recovery;
    const StereoFrame limited = lanes::Select (one < recovered, one, recovered);

    gain = lanes::Select (lanes::Abs (level * gain) > threshold, pulledDown, limited);
    return v * gain;
}

float SweepEqFrequency (std::array<float, 3>& phases, float increment, float depth, float centreFrequency) noexcept
{
    // Three unrelated speeds, so the sum wanders without an audible period.
    phases[0] = WrapOscillatorPhase (phases[0] + 3.42f * increment);
    phases[1] = WrapOscillatorPhase (phases[1] + 4.0f * increment);
    phases[2] = WrapOscillatorPhase (phases[2] + 4.73f * increment);

    const lanes::Float4 waves = lanes::Sin (lanes::Float4 { phases[0], phases[1], phases[2], 0.0f });
    const float m = waves[0] + waves[1] + waves[2];
    return juce::jlimit (40.0f, 18000.0f, (depth * m * 1.25f + 1.0f) * centreFrequency);
}
