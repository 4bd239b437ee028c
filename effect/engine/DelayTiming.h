#pragma once

#include "ControlValues.h"
#include "EngineMath.h"

#include "../../base/StereoFrame.h"
#include "../../base/ValueFollower.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** How long each line delays, frame by frame: the targets the knobs and the host's tempo set, and
    the lengths that follow them, jumping for big changes and gliding like tape for small ones. */
class DelayTiming
{
public:
    /** What the timing decided for the current frame. */
    struct Frame
    {
        float samplesPerBar = 0.0f;
        juce::StereoFrame delayLength { 1.0f, 1.0f };      // frames, at least 1
        std::array<std::uint32_t, 2> ringOffset { 1, 1 }; // the lengths' whole frames, in the ring
        bool crossFeed = false;
        float feedbackPolarity = 1.0f;
    };

    /** A block's reading of the host: a tempo and metre it gives hold until it gives new ones. */
    void BeginBlock (const HostTempo& tempo, double fs) noexcept;

    /** The controls moved: the targets follow from the next frame. */
    void Retarget() noexcept { targetsStale = true; }

    /** Opens a frame (or a run of frames that share it); true when the lengths' whole frames moved. */
    inline bool Advance (const ControlValues& values, double fs) noexcept;

    const Frame& Current() const noexcept { return frame; }
    bool LengthsSettled() const noexcept { return lengthsSettled; }
    juce::StereoFrame Targets() const noexcept { return targets; }
    juce::StereoFrame Lengths() const noexcept { return juce::StereoFrame { followerA.current, followerB.current }; }

private:
    /** Frames per frame a delay length glides by, so that a retimed delay bends like tape. */
    static constexpr float followerStep = 0.05f;

    struct HostMetre // the host's tempo and bar as it last gave them; 120 BPM in 4 before it does
    {
        float beatsPerSecond = 2.0f;
        int beatsPerBar = 4;
    };

    juce::StereoFrame TargetsFor (const ControlValues& values, double fs) const noexcept;

    HostMetre hostMetre;
    bool targetsStale = true;    // the controls or the host's position moved since the targets were set
    bool lengthsSettled = false; // both lengths sit on their targets, so a frame moves nothing
    juce::StereoFrame targets {};
    juce::ValueFollower followerA { 0.0f, 0.0f, followerStep };
    juce::ValueFollower followerB { 0.0f, 0.0f, followerStep };
    Frame frame;
};

//==============================================================================
// The stage that opens every frame, inline so that the frame compiles as one piece.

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

inline bool DelayTiming::Advance (const ControlValues& values, double fs) noexcept
{
    // The targets and the routing follow the controls and the host's position; both hold
    // between an update or a block's start and the next.
    if (targetsStale)
    {
        targets = TargetsFor (values, fs);

        // Ping-pong crosses the lines; the "rev." modes turn the feedback upside down.
        const int mode = values.modeIndex;
        frame.crossFeed = mode == 2 || mode == 4;
        frame.feedbackPolarity = (mode == 3 || mode == 4 || mode == 5) ? -1.0f : 1.0f;
        targetsStale = false;
        lengthsSettled = false;
    }

    // A follower on its target stays there: nothing to do until a target moves.
    if (lengthsSettled)
        return false;

    // Both targets read before either follower is written: reading one lane of the pair after
    // a write beside it costs a stalled load on every frame.
    const float targetA = targets[0];
    const float targetB = targets[1];
    frame.delayLength = juce::StereoFrame { delay_timing::FollowTarget (followerA, targetA),
                                            delay_timing::FollowTarget (followerB, targetB) };
    const std::array<std::uint32_t, 2> ringOffset { ring::Offset (frame.delayLength[0]), ring::Offset (frame.delayLength[1]) };
    const bool moved = ringOffset != frame.ringOffset;
    frame.ringOffset = ringOffset;
    lengthsSettled = juce::exactlyEqual (followerA.current, targetA) && juce::exactlyEqual (followerB.current, targetB);
    return moved;
}
