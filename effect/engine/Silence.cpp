#include "DelayEngine.h"

#include <atomic>
#include <cstring>

// Silent input through an engine whose lines and filters hold nothing but zeros gives silent
// output and leaves every state as it was, but for the writing position and the oscillators. So
// those frames cost only the oscillators' steps, and the first sound after them meets exactly the
// engine it would have met.

namespace
{
std::atomic<bool> skipSilenceAtRest { true };

/** Whether the bits of `count` samples, within `mask`, are all zero. */
bool ZeroBits (const float* samples, size_t count, std::uint32_t mask) noexcept
{
    std::uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
    {
        std::uint32_t word;
        std::memcpy (&word, samples + i, sizeof (word));
        bits |= word;
    }
    return (bits & mask) == 0;
}

constexpr std::uint32_t allBits = 0xffffffffu, allButSign = 0x7fffffffu;

/** Whether the `count` samples of `line` from `first` on (round the ring) are zeros of either sign. */
bool HoldsZeros (const float* line, std::uint32_t first, int count) noexcept
{
    const auto toRingEnd = std::min ((size_t) count, (size_t) (ring::size - first));
    return ZeroBits (line + first, toRingEnd, allButSign) && ZeroBits (line, (size_t) count - toRingEnd, allButSign);
}
} // namespace

void DelayEngine::SkipSilenceAtRest (bool skip) noexcept
{
    skipSilenceAtRest.store (skip, std::memory_order_relaxed);
}

bool DelayEngine::Silent (const juce::StereoFrame* frames, int numFrames) noexcept
{
    // Silence as hosts give it: +0 throughout. Sound mostly shows in the first frame already,
    // and then costs no more than that look.
    const auto* samples = reinterpret_cast<const float*> (frames);
    return ZeroBits (samples, 2, allBits) && ZeroBits (samples, 2 * (size_t) numFrames, allBits);
}

// After a run that was processed: a run of silence that wrote zeros counts toward a whole ring of
// them; anything else starts the count again.
void DelayEngine::NoteRun (bool silentInput, std::uint32_t firstWritten, int numFrames) noexcept
{
    const bool wroteZeros = silentInput && HoldsZeros (delayLineA, firstWritten, numFrames)
                            && HoldsZeros (delayLineB, firstWritten, numFrames);
    quietFrames = wroteZeros ? std::min (quietFrames + (std::uint32_t) numFrames, ring::size) : 0;
    atRest = skipSilenceAtRest.load (std::memory_order_relaxed) && quietFrames == ring::size
             && juce::exactlyEqual (previousFeed[0], 0.0f) && juce::exactlyEqual (previousFeed[1], 0.0f) && feedback.AtRest();
}

int DelayEngine::PlaySilence (juce::StereoFrame* frames, int numFrames) noexcept
{
    // The chorus's oscillators step whenever it is heard; what it computed ahead is made again
    // from where they stand when sound returns.
    if (values.chorusAmount >= 0.002f)
    {
        const auto phases = ahead::ChorusPhasesAfter (juce::StereoFrame { chorusPhaseA, chorusPhaseB }, chorusRate, numFrames);
        chorusPhaseA = phases[0];
        chorusPhaseB = phases[1];
        chorusAhead.Discard();
    }
    feedback.PassSilence (numFrames);

    writeIndex = (writeIndex + (std::uint32_t) numFrames) & ring::mask;
    std::fill (frames, frames + numFrames, juce::StereoFrame {});
    return numFrames;
}
