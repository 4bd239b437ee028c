#include "FeedbackPath.h"
#include "RunStages.h"

#include <algorithm>

namespace
{
// A knob this close to where it is going has arrived, as far as the glide goes.
constexpr float glideTolerance = 0.001f;

/** Whether a knob read through `slew` still glides toward its value. */
bool StillGliding (const juce::ValueFollower& slew) noexcept
{
    return std::abs (slew.target - slew.current) > glideTolerance;
}

/** The first of the knob's positions at which it no longer glides, or `numFrames`: its distance
    to the target only shrinks, so the positions still gliding come first. */
int Rests (const juce::ValueFollower& slew, const float* knob, int numFrames) noexcept
{
    const auto gliding = [&slew] (float position) { return StillGliding ({ slew.target, position, slew.step }); };
    return (int) (std::partition_point (knob, knob + numFrames, gliding) - knob);
}
} // namespace

// The filter knobs are read through their slew, so a turned knob sweeps the filter: one step
// per update, 3 units per second when updated every frame (the first step is a fresh slew's).
// A filter whose knob stands where its design was made for keeps the design.
void FeedbackPath::SlewAndDesignToneFilters (float fs, float highpassKnob, float lowpassKnob) noexcept
{
    const float highpass = highpassSlew.Advance (highpassKnob), lowpass = lowpassSlew.Advance (lowpassKnob);
    if (! (juce::exactlyEqual (fs, toneDesignedFor.rate) && juce::exactlyEqual (highpass, toneDesignedFor.highpass)))
        DesignToneHighpass (fs, highpass);
    if (! (juce::exactlyEqual (fs, toneDesignedFor.rate) && juce::exactlyEqual (lowpass, toneDesignedFor.lowpass)))
        DesignToneLowpass (fs, lowpass);
    toneDesignedFor = { fs, highpass, lowpass };
    filtersGliding = StillGliding (highpassSlew) || StillGliding (lowpassSlew);
    highpassSlew.step = 3.0f / fs;
    lowpassSlew.step = 3.0f / fs;
}

void FeedbackPath::Update (const ControlValues& values, double fs) noexcept
{
    leakCoefficient = (float) (1.0 + 1.0 / (fs / -100.0));
    compThreshold = values.compThreshold;
    eqBoost = values.eqBoost;
    eqFrequency = values.eqFrequency;
    lfoAmount = values.lfoAmount;
    lfoIncrement = values.lfoIncrement;

    DesignPeakingEq (peakingEq, (float) fs, 5.0f * eqBoost, eqFrequency);
    DesignHighpass (compSidechainFilter, (float) fs, sidechainAngularFrequency);

    // What the sweep computed ahead stands while the values it was computed from do.
    if (! eqSweepAhead.ComputedFor (EqSweepSettings()))
        eqSweepAhead.Discard();
}

void FeedbackPath::SetRate (double fs) noexcept
{
    eqSweepAhead.Discard();
    blockRate = fs;
    compRecovery = (float) (10.0 / fs);
}

void FeedbackPath::DesignToneHighpass (float fs, float knob) noexcept
{
    DesignHighpass (toneHighpass, fs, toneAngularFactor * std::exp (ToneHighpassExponent (knob)));
}

void FeedbackPath::DesignToneLowpass (float fs, float knob) noexcept
{
    DesignLowpass (toneLowpass, fs, std::exp (ToneLowpassExponent (knob)));
}

// While a filter knob slews, every frame asks for an update before the next, and the update
// finds nothing else moved (another change is taken at the run's end): it slews the knobs and
// designs the tone filters. So the run's frames get their designs here, as those updates would
// make them, all before the run: first each moving knob's slew, then its filter's designs for
// all the frames at once. The first frame has the update that started the run, and the run ends
// with the frame after which neither knob glides. A knob that stands still keeps its design.
int FeedbackPath::SlewToneFilters (ToneDesigns& designs, int numFrames, float fs) noexcept
{
    auto& highpass = highpassSlew;
    auto& lowpass = lowpassSlew;
    designs.highpassSlews = ! juce::exactlyEqual (highpass.current, highpass.target);
    designs.lowpassSlews = ! juce::exactlyEqual (lowpass.current, lowpass.target);

    float highpassKnob[ToneDesigns::capacity], lowpassKnob[ToneDesigns::capacity];
    if (designs.highpassSlews)
        stages::SlewToneHighpass (highpass, highpassKnob, numFrames, fs, designs);
    if (designs.lowpassSlews)
        stages::SlewToneLowpass (lowpass, lowpassKnob, numFrames, fs, designs);

    const int lastGlide = std::max (designs.highpassSlews ? Rests (highpass, highpassKnob, numFrames) : 0,
                                    designs.lowpassSlews ? Rests (lowpass, lowpassKnob, numFrames) : 0);
    const int frames = std::min (numFrames, lastGlide + 1);
    filtersGliding = lastGlide >= frames;

    // The run leaves the designs of its last frame, made otherwise than one update makes them.
    ForgetToneDesigns();

    if (designs.highpassSlews)
    {
        highpass.current = highpassKnob[frames - 1];
        designs.highpassB0[0] = toneHighpass.b0;
        designs.highpassB1[0] = toneHighpass.b1;
        designs.highpassA1[0] = toneHighpass.a1;
    }
    if (designs.lowpassSlews)
    {
        lowpass.current = lowpassKnob[frames - 1];
        designs.lowpassC0[0] = toneLowpass.c0;
        designs.lowpassC1[0] = toneLowpass.c1;
    }
    designs.ApplyTo<true, true> (frames - 1, toneLowpass, toneHighpass);
    return frames;
}

//==============================================================================
bool FeedbackPath::AtRest() const noexcept
{
    const auto zero = [] (juce::StereoFrame v) { return juce::exactlyEqual (v[0], 0.0f) && juce::exactlyEqual (v[1], 0.0f); };
    for (const auto state : { integratorState, toneLowpass.previousOutput, toneHighpass.previousInput, toneHighpass.previousOutput,
                              compSidechainFilter.previousInput, compSidechainFilter.previousOutput, peakingEq.x0, peakingEq.x1,
                              peakingEq.x2, peakingEq.y1, peakingEq.y2 })
        if (! zero (state))
            return false;

    if (! (compThreshold < 0.99f)) // the compressor is off and its gain stands still
        return true;

    // With nothing to hear, the compressor recovers: done when that step changes nothing.
    const juce::StereoFrame recovered = CompressorRecovered (compGain, compRecovery);
    return juce::exactlyEqual (recovered[0], compGain[0]) && juce::exactlyEqual (recovered[1], compGain[1]);
}

void FeedbackPath::PassSilence (int numFrames) noexcept
{
    if (! (lfoAmount > 0.0f))
        return;

    // What the sweep computed ahead is dropped and made again from where the phases stand when
    // sound returns.
    eqLfoPhases = ahead::SweepPhasesAfter (eqLfoPhases, lfoIncrement, numFrames);
    eqSweepAhead.Discard();
}
