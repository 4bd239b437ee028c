#pragma once

#include "HalvexDelayAudioProcessor.h"

// The timing stage that opens every frame; the rest of the timing (the update, the block's
// reading of the host) is in ControlUpdate.cpp. Inline, so that the frame compiles as one piece.

namespace delay_timing
{
/** Moves a delay length toward its target: a jump for big changes, a glide for small ones. */
inline float FollowTarget (juce::ValueFollower& follower, float target) noexcept
{
    if (std::abs (target - follower.current) > 1000.0f)
    {
        follower.target = target;
        follower.current = target;
    }
    else
    {
        follower.Advance (target);
    }

    return juce::jmax (1.0f, follower.current);
}
} // namespace delay_timing

inline void HalvexDelayAudioProcessor::AdvanceDelayTiming() noexcept
{
    // The targets and the routing follow the controls and the host's position; both hold
    // between an update or a block's start and the next.
    if (delayTargetsStale)
    {
        lastDelayTargets = DelayTargets (timing.samplesPerBar, blockRate);

        // Ping-pong crosses the lines; the "rev." modes turn the feedback upside down.
        timing.crossFeed = modeIndex == 2 || modeIndex == 4;
        timing.feedbackPolarity = (modeIndex == 3 || modeIndex == 4 || modeIndex == 5) ? -1.0f : 1.0f;
        delayTargetsStale = false;
        delayLengthsSettled = false;
    }

    // A follower on its target stays there: nothing to do until a target moves.
    if (delayLengthsSettled)
        return;

    // Both targets read before either follower is written: reading one lane of the pair after
    // a write beside it costs a stalled load on every frame.
    const float targetA = lastDelayTargets[0];
    const float targetB = lastDelayTargets[1];
    timing.delayLength = juce::StereoFrame { delay_timing::FollowTarget (delayFollowerA, targetA),
                                             delay_timing::FollowTarget (delayFollowerB, targetB) };
    const std::array<juce::uint32, 2> ringOffset { ring::Offset (timing.delayLength[0]), ring::Offset (timing.delayLength[1]) };
    if (ringOffset != timing.ringOffset)
    {
        timing.ringOffset = ringOffset;
        chorusAhead.ForgetTaps(); // they were read at the lengths before
    }
    delayLengthsSettled = juce::exactlyEqual (delayFollowerA.current, targetA)
                          && juce::exactlyEqual (delayFollowerB.current, targetB);
}
