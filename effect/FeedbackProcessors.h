#pragma once

#include "EngineMath.h"

#include <array>

/** The tone and dynamics stages inside the feedback loop. Plain records: coefficients and
    per-lane history, designed by the free functions below and run once per frame.
*/

/** First-order low-pass, y = c0·x + c1·y[n−1]. Starts open. */
struct OnePoleLowpass
{
    float c0 = 1.0f;
    float c1 = 0.0f;
    juce::StereoFrame previousOutput {};

    juce::StereoFrame Process (juce::StereoFrame x) noexcept
    {
        previousOutput = c0 * x + c1 * previousOutput;
        return previousOutput;
    }
};

/** First-order high-pass (bilinear, not prewarped). */
struct OnePoleHighpass
{
    float b0 = 0.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    juce::StereoFrame previousInput {};
    juce::StereoFrame previousOutput {};

    juce::StereoFrame Process (juce::StereoFrame x) noexcept
    {
        const juce::StereoFrame y = (b0 * x + b1 * previousInput) + a1 * previousOutput;
        previousInput = x;
        previousOutput = y;
        return y;
    }
};

/** Peaking biquad with unnormalised coefficients and a cache of the inputs of its last design. */
struct PeakingEqualiser
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    juce::StereoFrame x0 {}, x1 {}, x2 {}, y1 {}, y2 {};

    float cachedRate = -1.0f;
    float cachedFrequency = -1.0f;
    float cachedGain = -1.0f;
    float cachedBandwidth = -1.0f;
    bool designValid = false;

    // Kept by the design so that a sweeping equaliser pays for neither its five quotients per
    // frame nor the power of ten of a gain that has not changed.
    float feedforward0 = 0.0f, feedforward1 = 0.0f, feedforward2 = 0.0f; // b0/a0, b1/a0, b2/a0
    float feedback1 = 0.0f, feedback2 = 0.0f;                            // −a1/a0, −a2/a0
    float amplitudeGain = 0.0f;                                          // dB
    float amplitude = 1.0f;                                              // 10^(amplitudeGain / 40)

    juce::StereoFrame Process (juce::StereoFrame x) noexcept
    {
        x0 = x;
        const juce::StereoFrame y = ((feedforward0 * x0 + feedforward1 * x1) + feedforward2 * x2)
                                    + feedback1 * y1 + feedback2 * y2;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** The tone high-pass is designed from 2π·F; the compressor's side-chain is fixed at 400 Hz. */
constexpr float toneAngularFactor = 6.283186f;
constexpr float sidechainAngularFrequency = 2513.2744f;

void DesignHighpass (OnePoleHighpass& filter, float rate, float angularFrequency) noexcept;
void DesignLowpass (OnePoleLowpass& filter, float rate, float frequency) noexcept;

/** A 4-octave peaking design for `rate`, `gainDb` and `frequency` (at most 0.45 of the rate);
    skipped when nothing changed, and marked invalid (not to be applied) when the gain is within
    ±0.02 dB.
*/
void DesignPeakingEq (PeakingEqualiser& eq, float rate, float gainDb, float frequency) noexcept;

/** Feedback compressor: the gain per lane falls with the 400 Hz side-chain level above the
    threshold and recovers toward 1 at `recovery` (10/fs) per frame.
*/
juce::StereoFrame Compress (juce::StereoFrame v, OnePoleHighpass& sidechain, juce::StereoFrame& gain,
                            float threshold, float recovery) noexcept;

/** Advances the three sweep oscillators and returns the equaliser frequency they give. */
float SweepEqFrequency (std::array<float, 3>& phases, float increment, float depth, float centreFrequency) noexcept;
