#include "DelayEngine.h"
#include "RunStages.h"

#include <algorithm>

using juce::StereoFrame;

// A run of frames goes stage by stage, each stage over all of its frames before the next: the
// timing, taps, re-integration, feedback path, saturation and routing, feed, output. Every frame
// still gets its own arithmetic in its own order, since no frame of a run hears another through
// the rings (FramesBeforeFeedbackReturns) and each stage hands its history from frame to frame.
int DelayEngine::ProcessFrames (StereoFrame* frames, int numFrames) noexcept
{
    if (timing.Advance (values, blockRate))
        chorusAhead.ForgetTaps(); // they were read at the lengths before

    if (atRest && timing.LengthsSettled() && Silent (frames, numFrames))
        return PlaySilence (frames, numFrames);

    // A delay length that glides moves the taps from one frame to the next: one frame at a time
    // then. A filter knob that slews moves the tone filters' coefficients.
    int run = timing.LengthsSettled() ? std::min (numFrames, FramesBeforeFeedbackReturns()) : 1;
    static_assert (maxFramesPerRun <= ToneDesigns::capacity);
    ToneDesigns tone;
    const bool slewing = feedback.Gliding();
    if (slewing)
        run = feedback.SlewToneFilters (tone, run, (float) blockRate);

    const bool silentInput = Silent (frames, run);
    const auto firstWritten = writeIndex;
    ProcessRun (frames, run, slewing ? &tone : nullptr);
    NoteRun (silentInput, firstWritten, run);
    return run;
}

// The feedback comes back no sooner than a delay length after it was written (the chorus reads
// up to 3 frames nearer than its line's length, and its taps a run of ahead::frames at once): frames
// closer together than that never hear each other through the rings.
int DelayEngine::FramesBeforeFeedbackReturns() const noexcept
{
    const bool chorus = values.chorusAmount >= 0.002f;
    const std::int64_t nearer = chorus ? 3 + ahead::frames : 0;
    const std::int64_t further = chorus ? (std::int64_t) (2.0f * chorusDepth) + 4 + maxFramesPerRun + ahead::frames : 0;

    std::int64_t frames = maxFramesPerRun;
    for (const auto offset : timing.Current().ringOffset)
    {
        if ((std::int64_t) offset - nearer < 1 || (std::int64_t) offset + further >= (std::int64_t) ring::size)
            return 1;
        frames = std::min (frames, (std::int64_t) offset - nearer);
    }
    return (int) frames;
}

void DelayEngine::ProcessRun (StereoFrame* frames, int numFrames, const ToneDesigns* tone) noexcept
{
    const auto& frame = timing.Current();
    StereoFrame echoes[maxFramesPerRun];
    if (values.chorusAmount < 0.002f)
        stages::ReadTaps (ring::Lines { delayLineA, delayLineB, writeIndex, frame.ringOffset }, echoes, numFrames);
    else
        ReadChorusTaps (echoes, numFrames);

    feedback.Process (echoes, numFrames, tone);
    stages::SaturateAndRoute (echoes, numFrames, frame.crossFeed);

    stages::Feed feed { delayLineA, delayLineB, writeIndex, previousFeed };
    stages::WriteFeed (feed, { frame.feedbackPolarity, values.feedbackGain, values.inputGain }, echoes, frames, numFrames);
    writeIndex = feed.writeIndex;
    previousFeed = feed.previous;

    stages::MixOutput (echoes, frames, numFrames, { values.stereoWidth, values.wetGain, values.dryGain });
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
void DelayEngine::ReadChorusTaps (StereoFrame* taps, int numFrames) noexcept
{
    for (int done = 0; done < numFrames;)
    {
        const auto lines = [this] (int frame)
        { return ring::Lines { delayLineA, delayLineB, (writeIndex + (juce::uint32) frame) & ring::mask, timing.Current().ringOffset }; };
        if (chorusAhead.Exhausted())
        {
            const auto now = lines (done);
            ahead::ComputeChorus (chorusAhead, StereoFrame { chorusPhaseA, chorusPhaseB }, chorusRate, chorusDepth,
                                  timing.LengthsSettled() ? &now : nullptr);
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

//==============================================================================
DelayEngine::Clock DelayEngine::CurrentClock() const noexcept
{
    const auto lengths = timing.Lengths();
    return { blockRate, (double) timing.Current().samplesPerBar / blockRate, lengths[0], lengths[1] };
}

DelayEngine::View DelayEngine::Inside() const noexcept
{
    View view;
    const auto& frame = timing.Current();
    view.samplesPerBar = frame.samplesPerBar;
    view.delayTargets = timing.Targets();
    view.delayLength = frame.delayLength;
    view.crossFeed = frame.crossFeed;
    view.feedbackPolarity = frame.feedbackPolarity;

    view.unitsIndex = values.unitsIndex;
    view.modeIndex = values.modeIndex;
    view.inputGain = values.inputGain;
    view.wetGain = values.wetGain;
    view.dryGain = values.dryGain;
    view.feedbackGain = values.feedbackGain;
    view.leakCoefficient = feedback.leakCoefficient;
    view.eqBoost = values.eqBoost;
    view.eqFrequency = values.eqFrequency;
    view.lfoIncrement = values.lfoIncrement;
    view.compThreshold = values.compThreshold;

    view.integratorState = feedback.integratorState;
    view.chorusPhaseA = chorusPhaseA;
    view.chorusPhaseB = chorusPhaseB;
    view.chorusOffsets = chorusOffsets;
    view.toneLowpass = feedback.toneLowpass;
    view.toneHighpass = feedback.toneHighpass;
    view.peakingEq = feedback.peakingEq;
    view.compGain = feedback.compGain;
    view.eqLfoPhases = feedback.eqLfoPhases;
    view.highpassKnob = feedback.highpassSlew.current;
    view.lowpassKnob = feedback.lowpassSlew.current;
    view.atRest = atRest;
    return view;
}
