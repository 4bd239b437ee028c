#pragma once

#include "FeedbackProcessors.h"

#include "../../base/ValueFollower.h"

/** The stages of a run of frames that hand nothing from one frame to the next: reading the taps,
    the saturation and routing, the feed into the lines and the output mix. They go several frames
    at a time, side by side in vector lanes: two frames (plain SSE2), or four where the processor
    has AVX2 (ahead::UseWideLanes chooses for these and the modulation alike). Each frame takes the
    operations it would take alone, in the same order, so neither width changes a bit.
*/
namespace stages
{
enum class ToneFilter
{
    lowpass,
    highpass
};

/** The taps of `numFrames` frames: frame i reads each line its whole length behind the position
    `lines.writeIndex + i`. No frame may read what an earlier one writes. */
void ReadTaps (const ring::Lines& lines, juce::StereoFrame* taps, int numFrames) noexcept;

/** Soft saturation, the sine of the echo within ±π/2; then ping-pong crosses the lines. */
void SaturateAndRoute (juce::StereoFrame* echoes, int numFrames, bool crossFeed) noexcept;

/** The lines' writing end: where the next frame writes, and the feed the last frame wrote. */
struct Feed
{
    float* lineA;
    float* lineB;
    std::uint32_t writeIndex;
    juce::StereoFrame previous;
};

struct FeedGains
{
    float polarity, feedback, input;
};

/** feed = polarity·(feedback·routed) + input·inputs, into the lines as the negative first
    difference, frame after frame; `feed` moves on past the run. */
void WriteFeed (Feed& feed, FeedGains gains, const juce::StereoFrame* routed, const juce::StereoFrame* inputs,
                int numFrames) noexcept;

struct MixGains
{
    float width, wet, dry;
};

/** Mid/side width on the echoes, then an equal-power blend with the dry input, in `frames`. */
void MixOutput (const juce::StereoFrame* routed, juce::StereoFrame* frames, int numFrames, MixGains gains) noexcept;

/** While a filter knob slews: the knob's position at each of `numFrames` frames, each one more
    step of `slew` toward its target (the first, where it is), into `knob`; and from the second
    frame on, its filter's design for each position, at `rate` frames per second, into
    `designs`: four frames at a time where lanes::LibraryExpf gives the library's own e^x, else
    one at a time through the library. */
void SlewToneLowpass (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& designs) noexcept;
void SlewToneHighpass (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& designs) noexcept;
} // namespace stages
