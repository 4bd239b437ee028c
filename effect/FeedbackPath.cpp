#include "HalvexDelayAudioProcessor.h"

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
    DesignHighpass (toneHighpass, fs, toneAngularFactor * std::exp (4.6051702f * knob + 2.9957323f));
}

void HalvexDelayAudioProcessor::DesignToneLowpass (float fs, float knob) noexcept
{
    DesignLowpass (toneLowpass, fs, std::exp (4.6051698f * knob + 5.2983174f));
}

// While a filter knob slews, every frame asks for an update before the next, and the update
// finds nothing else moved (another change is taken at the run's end): it slews the knobs and
// designs the tone filters. So the run's frames get their designs here, each as that update
// would make it, all before the run; a filter whose knob stands still keeps its design. The
// first frame has the update that started the run, and the run ends with the frame after which
// the slew rests.
int HalvexDelayAudioProcessor::SlewToneFilters (ToneDesign* designs, int numFrames) noexcept
{
    const auto fs = (float) ProcessingRate();
    designs[0] = ToneDesign::Of (toneLowpass, toneHighpass);

    // The slews go on toward what the update read of the knobs.
    juce::ValueFollower highpass = params.hpFreq->follower, lowpass = params.lpFreq->follower;
    const float highpassTarget = highpass.target, lowpassTarget = lowpass.target;

    int frames = 1;
    for (; frames < numFrames && filtersGliding; ++frames)
    {
        const float highpassBefore = highpass.current, lowpassBefore = lowpass.current;
        if (! juce::exactlyEqual (highpass.Advance (highpassTarget), highpassBefore))
            DesignToneHighpass (fs, highpass.current);
        if (! juce::exactlyEqual (lowpass.Advance (lowpassTarget), lowpassBefore))
            DesignToneLowpass (fs, lowpass.current);
        filtersGliding = StillGliding (highpass) || StillGliding (lowpass);
        designs[frames] = ToneDesign::Of (toneLowpass, toneHighpass);
    }

    params.hpFreq->follower = highpass;
    params.lpFreq->follower = lowpass;
    return frames;
}
