#include "DelayTiming.h"
#include "FeedbackPath.h"
#include "RunStages.h"

#include <algorithm>

using juce::StereoFrame;

// A run of frames goes stage by stage, each stage over all of its frames before the next: the
// timing, taps, re-integration, feedback path, saturation and routing, feed, output. Every frame
// still gets its own arithmetic in its own order, since no frame of a run hears another through
// the rings (FramesBeforeFeedbackReturns) and each stage hands its history from frame to frame.
int HalvexDelayAudioProcessor::ProcessFrames (StereoFrame* frames, int numFrames)
{
    AdvanceDelayTiming();

    // A delay length that glides moves the taps from one frame to the next: one frame at a time
    // then. A filter knob that slews moves the tone filters' coefficients.
    int run = delayLengthsSettled ? std::min (numFrames, FramesBeforeFeedbackReturns()) : 1;
    static_assert (maxFramesPerRun <= ToneDesigns::capacity);
    ToneDesigns tone;
    const bool slewing = filtersGliding;
    if (slewing)
        run = SlewToneFilters (tone, run);

    ProcessRun (frames, run, slewing ? &tone : nullptr);
    return run;
}

StereoFrame HalvexDelayAudioProcessor::ProcessFrame (StereoFrame input)
{
    ProcessFrames (&input, 1);
    return input;
}

// The feedback comes back no sooner than a delay length after it was written (the chorus reads
// up to 3 frames nearer than its line's length, and its taps a run of ahead::frames at once): frames
// closer together than that never hear each other through the rings.
int HalvexDelayAudioProcessor::FramesBeforeFeedbackReturns() const noexcept
{
    const bool chorus = chorusAmount >= 0.002f;
    const std::int64_t nearer = chorus ? 3 + ahead::frames : 0;
    const std::int64_t further = chorus ? (std::int64_t) (2.0f * chorusDepth) + 4 + maxFramesPerRun + ahead::frames : 0;

    std::int64_t frames = maxFramesPerRun;
    for (const auto offset : timing.ringOffset)
    {
        if ((std::int64_t) offset - nearer < 1 || (std::int64_t) offset + further >= (std::int64_t) ring::size)
            return 1;
        frames = std::min (frames, (std::int64_t) offset - nearer);
    }
    return (int) frames;
}

void HalvexDelayAudioProcessor::ProcessRun (StereoFrame* frames, int numFrames, const ToneDesigns* tone) noexcept
{
    StereoFrame echoes[maxFramesPerRun];
    if (chorusAmount < 0.002f)
        stages::ReadTaps (ring::Lines { delayLineA, delayLineB, writeIndex, timing.ringOffset }, echoes, numFrames);
    else
        ReadChorusTaps (echoes, numFrames);

    ProcessFeedbackPath (echoes, numFrames, tone);
    stages::SaturateAndRoute (echoes, numFrames, timing.crossFeed);

    stages::Feed feed { delayLineA, delayLineB, writeIndex, previousFeed };
    stages::WriteFeed (feed, { timing.feedbackPolarity, feedbackGain, inputGain }, echoes, frames, numFrames);
    writeIndex = feed.writeIndex;
    previousFeed = feed.previous;

    stages::MixOutput (echoes, frames, numFrames, { stereoWidth, wetGain, dryGain });
}

//==============================================================================
namespace
{
// Only for runs whose taps could not be read ahead; kept out of the run's own code.
__attribute__ ((noinline)) StereoFrame InterpolatedTapsNow (const ring::Lines& lines, StereoFrame offsets) noexcept
{
    return ring::InterpolatedTaps (lines, offsets);
}
} // namespace

// The chorus comes computed for ahead::frames at a time (ModulationAhead.h), with the taps themselves
// when the lengths stand still.
void HalvexDelayAudioProcessor::ReadChorusTaps (StereoFrame* taps, int numFrames) noexcept
{
    for (int done = 0; done < numFrames;)
    {
        const auto lines = [this] (int frame)
        { return ring::Lines { delayLineA, delayLineB, (writeIndex + (juce::uint32) frame) & ring::mask, timing.ringOffset }; };
        if (chorusAhead.Exhausted())
        {
            const auto now = lines (done);
            ahead::ComputeChorus (chorusAhead, StereoFrame { chorusPhaseA, chorusPhaseB }, chorusRate, chorusDepth,
                                  delayLengthsSettled ? &now : nullptr);
        }

        const auto first = (size_t) chorusAhead.next;
        const int count = std::min (ahead::frames - chorusAhead.next, numFrames - done);
        chorusAhead.next += count;
        if (chorusAhead.tapsRead)
            std::copy_n (&chorusAhead.taps[first], count, taps + done);
        else
            for (int i = 0; i < count; ++i)
                taps[done + i] = InterpolatedTapsNow (lines (done + i), chorusAhead.offsets[first + (size_t) i]);

        const auto last = first + (size_t) count - 1;
        chorusPhaseA = chorusAhead.phasesAfter[last][0];
        chorusPhaseB = chorusAhead.phasesAfter[last][1];
        chorusOffsets = chorusAhead.offsets[last];
        done += count;
    }
}
