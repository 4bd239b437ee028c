#include "HalvexDelayAudioProcessor.h"
#include "RunStages.h"

#include <algorithm>

namespace
{
// A knob this close to where it is going has arrived, as far as the glide goes.
constexpr float glideTolerance = 0.001f;

/** A slew's own test of AudioParameterFloatTolvane::IsGliding, for a knob read through it. */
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

// The filter knobs are read through their slew, so a turned knob sweeps the filter.
void HalvexDelayAudioProcessor::SlewAndDesignToneFilters (float fs) noexcept
{
    DesignToneHighpass (fs, params.hpFreq->GetSmoothed());
    DesignToneLowpass (fs, params.lpFreq->GetSmoothed());
    filtersGliding = params.hpFreq->IsGliding (glideTolerance) || params.lpFreq->IsGliding (glideTolerance);
}

void HalvexDelayAudioProcessor::DesignToneHighpass (float fs, float knob) noexcept
{
    DesignHighpass (toneHighpass, fs, toneAngularFactor * std::exp (ToneHighpassExponent (knob)));
}

void HalvexDelayAudioProcessor::DesignToneLowpass (float fs, float knob) noexcept
{
    DesignLowpass (toneLowpass, fs, std::exp (ToneLowpassExponent (knob)));
}

// While a filter knob slews, every frame asks for an update before the next, and the update
// finds nothing else moved (another change is taken at the run's end): it slews the knobs and
// designs the tone filters. So the run's frames get their designs here, as those updates would
// make them, all before the run: first each moving knob's slew, then its filter's designs for
// all the frames at once. The first frame has the update that started the run, and the run ends
// with the frame after which neither knob glides. A knob that stands still keeps its design.
int HalvexDelayAudioProcessor::SlewToneFilters (ToneDesigns& designs, int numFrames) noexcept
{
    auto& highpass = params.hpFreq->follower;
    auto& lowpass = params.lpFreq->follower;
    designs.highpassSlews = ! juce::exactlyEqual (highpass.current, highpass.target);
    designs.lowpassSlews = ! juce::exactlyEqual (lowpass.current, lowpass.target);

    const auto fs = (float) ProcessingRate();
    float highpassKnob[ToneDesigns::capacity], lowpassKnob[ToneDesigns::capacity];
    if (designs.highpassSlews)
        stages::SlewToneHighpass (highpass, highpassKnob, numFrames, fs, designs);
    if (designs.lowpassSlews)
        stages::SlewToneLowpass (lowpass, lowpassKnob, numFrames, fs, designs);

    const int lastGlide = std::max (designs.highpassSlews ? Rests (highpass, highpassKnob, numFrames) : 0,
                                    designs.lowpassSlews ? Rests (lowpass, lowpassKnob, numFrames) : 0);
    const int frames = std::min (numFrames, lastGlide + 1);
    filtersGliding = lastGlide >= frames;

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
