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

// The chorus's oscillators come computed for a run of frames (ModulationAhead.h).
StereoFrame HalvexDelayAudioProcessor::ReadChorusTaps() noexcept
{
    if (chorusAhead.Exhausted())
        ahead::ComputeChorus (chorusAhead, StereoFrame { chorusPhaseA, chorusPhaseB }, chorusRate, chorusDepth);

    const auto frame = (size_t) chorusAhead.next++;
    chorusPhaseA = chorusAhead.phasesAfter[frame][0];
    chorusPhaseB = chorusAhead.phasesAfter[frame][1];
    chorusOffsets = chorusAhead.offsets[frame];
    return InterpolatedTaps (chorusOffsets);
}

// Cubic through four points two frames apart, read just beyond y1 toward y0 (t in (−0.2, 0]).
StereoFrame HalvexDelayAudioProcessor::InterpolatedTaps (StereoFrame offsets) const noexcept
{
    // An offset lies between 0 and 2/100 s of frames, far below 2^31: its truncation is its
    // floor, and its whole frames need no reduction before the ring's mask.
    jassert (offsets[0] >= 0.0f && offsets[1] >= 0.0f && offsets[0] < 2.0e9f && offsets[1] < 2.0e9f);
    using Int32x2 = lanes::detail::Int32x2;
    const Int32x2 whole = __builtin_convertvector (offsets, Int32x2);
    const StereoFrame t = -0.2f * (offsets - __builtin_convertvector (whole, StereoFrame));

    const juce::uint32 baseA = writeIndex - (((juce::uint32) whole[0] & ring::mask) + timing.ringOffset[0]);
    const juce::uint32 baseB = writeIndex - (((juce::uint32) whole[1] & ring::mask) + timing.ringOffset[1]);
    const auto at = [&] (juce::uint32 step)
    {
        return StereoFrame { delayLineA[(baseA + step) & ring::mask], delayLineB[(baseB + step) & ring::mask] };
    };
    const StereoFrame y0 = at (0u - 3u), y1 = at (0u - 1u), y2 = at (1u), y3 = at (3u);

    const StereoFrame a0 = y3 - y2 - y0 + y1;
    const StereoFrame a1 = y0 - y1 - a0;
    const StereoFrame a2 = y2 - y0;
    const StereoFrame t2 = t * t;
    return a2 * t + (a0 * t * t2 + a1 * t2) + y1;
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
