#include "DelayTiming.h"
#include "FeedbackPath.h"

using juce::StereoFrame;

// One frame, in the order the signal takes: timing, taps, re-integration, feedback path,
// saturation, routing, feed, output.
StereoFrame HalvexDelayAudioProcessor::ProcessFrame (StereoFrame input)
{
    AdvanceDelayTiming();

    const StereoFrame taps = chorusAmount < 0.002f ? ReadTaps() : ReadChorusTaps();
    const StereoFrame echoes = ProcessFeedbackPath (Reintegrate (taps));

    constexpr float halfPi = 1.5707964f;
    const StereoFrame saturated = lanes::Sin (lanes::Clamp (echoes, -halfPi, halfPi));
    const StereoFrame routed = timing.crossFeed ? lanes::Swap (saturated) : saturated;

    WriteFeed (routed, input);
    return MixOutput (routed, input);
}

//==============================================================================
StereoFrame HalvexDelayAudioProcessor::ReadTaps() const noexcept
{
    return StereoFrame { delayLineA[(writeIndex - timing.ringOffset[0]) & ring::mask],
                         delayLineB[(writeIndex - timing.ringOffset[1]) & ring::mask] };
}

namespace
{
// Only for runs whose taps could not be read ahead; kept out of the frame's own code.
__attribute__ ((noinline)) StereoFrame InterpolatedTapsNow (const ring::Lines& lines, StereoFrame offsets) noexcept
{
    return ring::InterpolatedTaps (lines, offsets);
}
} // namespace

// The chorus comes computed for a run of frames (ModulationAhead.h), with the taps themselves
// when the lengths stand still.
StereoFrame HalvexDelayAudioProcessor::ReadChorusTaps() noexcept
{
    const ring::Lines lines { delayLineA, delayLineB, writeIndex, timing.ringOffset };
    if (chorusAhead.Exhausted())
        ahead::ComputeChorus (chorusAhead, StereoFrame { chorusPhaseA, chorusPhaseB }, chorusRate, chorusDepth,
                              delayLengthsSettled ? &lines : nullptr);

    const auto frame = (size_t) chorusAhead.next++;
    chorusPhaseA = chorusAhead.phasesAfter[frame][0];
    chorusPhaseB = chorusAhead.phasesAfter[frame][1];
    chorusOffsets = chorusAhead.offsets[frame];
    return chorusAhead.tapsRead ? chorusAhead.taps[frame] : InterpolatedTapsNow (lines, chorusOffsets);
}

// The lines hold differences; summing them with a slight leak gives back the (inverted) signal
// and lets any offset die away.
StereoFrame HalvexDelayAudioProcessor::Reintegrate (StereoFrame taps) noexcept
{
    const StereoFrame sum = integratorState + taps;
    integratorState = sum * leakCoefficient;
    return lanes::Clamp (sum, -20.0f, 20.0f);
}

void HalvexDelayAudioProcessor::WriteFeed (StereoFrame routed, StereoFrame input) noexcept
{
    const StereoFrame feed = timing.feedbackPolarity * (feedbackGain * routed) + inputGain * input;
    const StereoFrame difference = previousFeed - feed;

    delayLineA[writeIndex] = difference[0];
    delayLineB[writeIndex] = difference[1];
    previousFeed = feed;
    writeIndex = (writeIndex + 1) & ring::mask;
}

// Mid/side width on the echoes, then an equal-power blend with the dry input. Both lanes at
// once: (b + a) and (b − a)·width are exactly a + b and −(a − b)·width.
StereoFrame HalvexDelayAudioProcessor::MixOutput (StereoFrame routed, StereoFrame input) const noexcept
{
    const StereoFrame swapped = lanes::Swap (routed);
    const StereoFrame mid = routed + swapped;
    const StereoFrame side = (routed - swapped) * stereoWidth; // (side, −side)
    const StereoFrame wet = 0.5f * (mid + side);
    return wetGain * wet + dryGain * input;
}
