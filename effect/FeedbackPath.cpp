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
// make them, all before the run: first the slews frame by frame, then the designs of a moving
// knob's filter for all the frames at once. The first frame has the update that started the run,
// and the run ends with the frame after which the slew rests.
int HalvexDelayAudioProcessor::SlewToneFilters (ToneDesigns& designs, int numFrames) noexcept
{
    juce::ValueFollower highpass = params.hpFreq->follower, lowpass = params.lpFreq->follower;
    const bool highpassMoves = ! juce::exactlyEqual (highpass.current, highpass.target);
    const bool lowpassMoves = ! juce::exactlyEqual (lowpass.current, lowpass.target);

    // The slews go on toward what the update read of the knobs.
    float highpassKnob[ToneDesigns::capacity], lowpassKnob[ToneDesigns::capacity];
    highpassKnob[0] = highpass.current;
    lowpassKnob[0] = lowpass.current;
    int frames = 1;
    for (; frames < numFrames && filtersGliding; ++frames)
    {
        highpassKnob[frames] = highpass.Advance (highpass.target);
        lowpassKnob[frames] = lowpass.Advance (lowpass.target);
        filtersGliding = StillGliding (highpass) || StillGliding (lowpass);
    }
    params.hpFreq->follower = highpass;
    params.lpFreq->follower = lowpass;

    // A knob that stands still keeps its filter's design; the first frame has the update's.
    const auto fs = (float) ProcessingRate();
    std::fill_n (designs.lowpassC0, frames, toneLowpass.c0);
    std::fill_n (designs.lowpassC1, frames, toneLowpass.c1);
    std::fill_n (designs.highpassB0, frames, toneHighpass.b0);
    std::fill_n (designs.highpassB1, frames, toneHighpass.b1);
    std::fill_n (designs.highpassA1, frames, toneHighpass.a1);
    if (lowpassMoves)
        stages::DesignToneLowpasses (lowpassKnob, 1, frames, fs, designs);
    if (highpassMoves)
        stages::DesignToneHighpasses (highpassKnob, 1, frames, fs, designs);
    designs.ApplyTo (frames - 1, toneLowpass, toneHighpass);
    return frames;
}
