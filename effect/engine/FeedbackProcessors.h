#pragma once

#include "EngineMath.h"

#include <juce_core/juce_core.h>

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

/** The tone filters' coefficients for every frame of a run while a filter knob slews, each
    coefficient in an array of its own, as they are designed several frames at a time. */
struct ToneDesigns
{
    static constexpr int capacity = 256; // frames of a run at most

    bool lowpassSlews = false, highpassSlews = false; // which of the filters have designs here
    float lowpassC0[capacity], lowpassC1[capacity];
    float highpassB0[capacity], highpassB1[capacity], highpassA1[capacity];

    template <bool lowpassSlewing, bool highpassSlewing>
    void ApplyTo (int frame, OnePoleLowpass& lowpass, OnePoleHighpass& highpass) const noexcept
    {
        if (lowpassSlewing && lowpassSlews)
        {
            lowpass.c0 = lowpassC0[frame];
            lowpass.c1 = lowpassC1[frame];
        }
        if (highpassSlewing && highpassSlews)
        {
            highpass.b0 = highpassB0[frame];
            highpass.b1 = highpassB1[frame];
            highpass.a1 = highpassA1[frame];
        }
    }
};

/** One design of the peaking filter: what it was made for, the cookbook's coefficients
    (unnormalised) and the quotients the processing uses. */
struct PeakingDesign
{
    float cachedRate = -1.0f;
    float cachedFrequency = -1.0f;
    float cachedGain = -1.0f;
    float cachedBandwidth = -1.0f;
    bool designValid = false;

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // Kept with the design, so that a sweeping equaliser does not form them every frame.
    float feedforward0 = 0.0f, feedforward1 = 0.0f, feedforward2 = 0.0f; // b0/a0, b1/a0, b2/a0
    float feedback1 = 0.0f, feedback2 = 0.0f;                            // −a1/a0, −a2/a0
};

/** Peaking biquad with unnormalised coefficients; its design remembers what it was made for. */
struct PeakingEqualiser
{
    PeakingDesign design;
    juce::StereoFrame x0 {}, x1 {}, x2 {}, y1 {}, y2 {};

    // The power of ten of the last gain, which a sweep does not change.
    float amplitudeGain = 0.0f; // dB
    float amplitude = 1.0f;     // 10^(amplitudeGain / 40)

    /** One frame through the design `d`: a PeakingDesign, or any record with its quotients
        (EqSweep::Quotients, ready for both lanes). */
    template <typename Design>
    juce::StereoFrame Process (juce::StereoFrame x, const Design& d) noexcept
    {
        x0 = x;
        const juce::StereoFrame y = ((d.feedforward0 * x0 + d.feedforward1 * x1) + d.feedforward2 * x2)
                                    + d.feedback1 * y1 + d.feedback2 * y2;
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

/* The tone filters' designs, for one frame (float) or several side by side (vectors of floats,
   each lane as the float would go). While a knob slews they run before every frame. */

/** The exponents of e that give the low-pass's corner in Hz and the high-pass's in rad/s over
    2π, from the knobs' positions. */
template <typename Floats>
HALVEX_LANE_INLINE Floats ToneLowpassExponent (Floats knob) noexcept { return 4.6051698f * knob + 5.2983174f; }

template <typename Floats>
HALVEX_LANE_INLINE Floats ToneHighpassExponent (Floats knob) noexcept { return 4.6051702f * knob + 2.9957323f; }

/** The exponents of e that give the equaliser's centre in Hz and its sweep's speed in rad/s. */
inline float EqCentreExponent (float knob) noexcept { return 3.688879f * knob + 4.6051702f; }
inline float SweepSpeedExponent (float knob) noexcept { return 4.382227f * knob - 2.9959323f; }

template <typename Floats>
HALVEX_LANE_INLINE void HighpassCoefficients (Floats angularFrequency, float rate, Floats& b0, Floats& b1, Floats& a1) noexcept
{
    const float h = 2.0f * rate;
    const Floats l = 1.0f / (h + angularFrequency);
    b0 = h * l;
    b1 = -b0;
    a1 = (h - angularFrequency) * l;
}

/** As juce::jlimit (0, 1, 4·frequency / rate). */
template <typename Floats>
HALVEX_LANE_INLINE void LowpassCoefficients (Floats frequency, float rate, Floats& c0, Floats& c1) noexcept
{
    const Floats t = lanes::Clamp (4.0f * frequency / rate, 0.0f, 1.0f);
    c0 = t;
    c1 = 1.0f - t;
}

inline void DesignHighpass (OnePoleHighpass& filter, float rate, float angularFrequency) noexcept
{
    HighpassCoefficients (angularFrequency, rate, filter.b0, filter.b1, filter.a1);
}

inline void DesignLowpass (OnePoleLowpass& filter, float rate, float frequency) noexcept
{
    LowpassCoefficients (frequency, rate, filter.c0, filter.c1);
}

/** A 4-octave peaking design for `rate`, `gainDb` and `frequency` (at most 0.45 of the rate);
    skipped when nothing changed, and marked invalid (not to be applied) when the gain is within
    ±0.02 dB.
*/
void DesignPeakingEq (PeakingEqualiser& eq, float rate, float gainDb, float frequency) noexcept;

/** 10^(gainDb / 40), kept in `eq` for the next design with the same gain. */
float PeakingAmplitude (PeakingEqualiser& eq, float gainDb) noexcept;

/** Peaking designs, one per lane: the steps' values and the coefficients they give. */
template <typename Floats>
struct PeakingLanes
{
    Floats frequency, w0, cs, sn, alpha;
    Floats b0, b1, b2, a0, a1, a2;
    Floats feedforward0, feedforward1, feedforward2, feedback1, feedback2;
};

// Four doubles fill one register only where the caller is built for AVX (LaneMath.h).
#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

/* The 4-octave peaking design (the Audio EQ Cookbook's, bandwidth in octaves) of one frequency
   per lane, for `rate` and the `amplitude` of its gain, in three steps. Each lane takes the steps
   one design takes, in the same precision and order, whatever the width. A run of designs takes
   each step for all its frames before the next: every step waits on the one before, and side by
   side the frames' chains overlap. */

/** Step 1: the frequency within its limit, the angle w0, and its cosine and sine. */
template <typename Double>
HALVEX_LANE_INLINE void DesignAngle (PeakingLanes<typename lanes::detail::LanesOf<Double>::Float>& d,
                                     typename lanes::detail::LanesOf<Double>::Float frequency, float rate) noexcept
{
    using Floats = typename lanes::detail::LanesOf<Double>::Float;

    // At half the rate the design divides by sin (w0) = 0 and the filter turns to NaN for good;
    // the sweep reaches 18 kHz, and the knob 4 kHz, so low rates need this. From 40 kHz up it
    // never applies.
    const float highest = 0.45f * rate;
    d.frequency = highest < frequency ? Floats {} + highest : frequency;

    d.w0 = lanes::Narrow (lanes::Widen (d.frequency) * 6.283185307179586 / (double) rate);
    Double sine, cosine;
    lanes::SinCos (lanes::Widen (d.w0), sine, cosine);
    d.cs = lanes::Narrow (cosine);
    d.sn = lanes::Narrow (sine);
}

/** Step 2: alpha, from the bandwidth of 4 octaves. */
template <typename Double>
HALVEX_LANE_INLINE void DesignBandwidth (PeakingLanes<typename lanes::detail::LanesOf<Double>::Float>& d) noexcept
{
    // ln 2 / 2 times the bandwidth; the argument is at least that, as sin w0 ≤ w0.
    const Double sn = lanes::Widen (d.sn);
    d.alpha = lanes::Narrow (lanes::Sinh (lanes::Widen (d.w0) * 1.3862943649291992 / sn) * sn);
}

/** Step 3: the coefficients, unnormalised, and the quotients the processing uses. */
template <typename Floats>
HALVEX_LANE_INLINE void DesignCoefficients (PeakingLanes<Floats>& d, float amplitude) noexcept
{
    d.b0 = 1.0f + d.alpha * amplitude;
    d.b1 = -2.0f * d.cs;
    d.b2 = 1.0f - d.alpha * amplitude;
    d.a0 = 1.0f + d.alpha / amplitude;
    d.a1 = -2.0f * d.cs;
    d.a2 = 1.0f - d.alpha / amplitude;

    d.feedforward0 = d.b0 / d.a0;
    d.feedforward1 = d.b1 / d.a0;
    d.feedforward2 = d.b2 / d.a0;
    d.feedback1 = -d.a1 / d.a0;
    d.feedback2 = -d.a2 / d.a0;
}

template <typename Double>
HALVEX_LANE_INLINE PeakingLanes<typename lanes::detail::LanesOf<Double>::Float>
    DesignPeakingLanes (typename lanes::detail::LanesOf<Double>::Float frequency, float rate, float amplitude) noexcept
{
    PeakingLanes<typename lanes::detail::LanesOf<Double>::Float> d;
    DesignAngle<Double> (d, frequency, rate);
    DesignBandwidth<Double> (d);
    DesignCoefficients (d, amplitude);
    return d;
}

#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic pop
#endif

/** Lane `lane` of a lane design as the record a design keeps. */
template <typename Floats>
HALVEX_LANE_INLINE void TakeLane (PeakingDesign& design, const PeakingLanes<Floats>& d, size_t lane) noexcept
{
    design.cachedFrequency = d.frequency[lane];
    design.b0 = d.b0[lane];
    design.b1 = d.b1[lane];
    design.b2 = d.b2[lane];
    design.a0 = d.a0[lane];
    design.a1 = d.a1[lane];
    design.a2 = d.a2[lane];
    design.feedforward0 = d.feedforward0[lane];
    design.feedforward1 = d.feedforward1[lane];
    design.feedforward2 = d.feedforward2[lane];
    design.feedback1 = d.feedback1[lane];
    design.feedback2 = d.feedback2[lane];
}

/** Feedback compressor: the gain per lane falls with the 400 Hz side-chain level above the
    threshold and recovers toward 1 at `recovery` (10/fs) per frame.

    Both lanes at once and without branches: which lane is over the threshold changes from
    frame to frame, and a mispredicted branch costs more than computing both outcomes.
*/
/** The compressor's gain after a frame with nothing loud to hear: a step back toward 1, never past it. */
inline juce::StereoFrame CompressorRecovered (juce::StereoFrame gain, float recovery) noexcept
{
    const juce::StereoFrame one { 1.0f, 1.0f };
    const juce::StereoFrame recovered = gain + (1.0f - gain) * recovery;
    return lanes::Select (one < recovered, one, recovered);
}

inline juce::StereoFrame Compress (juce::StereoFrame v, OnePoleHighpass& sidechain, juce::StereoFrame& gain,
                                   float threshold, float recovery) noexcept
{
    using juce::StereoFrame;
    const StereoFrame level = sidechain.Process (v);

    const StereoFrame pulledDown = gain / (lanes::Abs (level / threshold) * recovery + 1.0f);
    gain = lanes::Select (lanes::Abs (level * gain) > threshold, pulledDown, CompressorRecovered (gain, recovery));
    return v * gain;
}
