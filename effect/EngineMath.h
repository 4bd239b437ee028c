#pragma once

#include "../base/StereoFrame.h"
#include "LaneMath.h"

#include <cmath>
#include <cstdint>

/** Per-lane helpers for the two-lane frames of the engine, and the ring index rule. */
namespace lanes
{
using juce::StereoFrame;

/** Per lane, x < lowest ? lowest : (highest < x ? highest : x), as juce::jlimit; no branches. */
template <typename Floats>
HALVEX_LANE_INLINE Floats Clamp (Floats v, float lowest, float highest) noexcept
{
    const Floats low = Floats {} + lowest, high = Floats {} + highest;
    const Floats raised = v < low ? low : v;
    return high < raised ? high : raised;
}

inline StereoFrame Swap (StereoFrame v) noexcept { return StereoFrame { v[1], v[0] }; }

inline StereoFrame Abs (StereoFrame v) noexcept { return StereoFrame { std::abs (v[0]), std::abs (v[1]) }; }

/** Per lane: `whereTrue` where `condition` holds, else `otherwise`, without a branch. */
using LaneMask = decltype (StereoFrame {} < StereoFrame {});

inline StereoFrame Select (LaneMask condition, StereoFrame whereTrue, StereoFrame otherwise) noexcept
{
    return condition ? whereTrue : otherwise;
}
} // namespace lanes

/** Oscillator phases run from 0 to about 10π and restart by one subtraction; per lane. */
template <typename Floats>
HALVEX_LANE_INLINE Floats WrapOscillatorPhases (Floats phases) noexcept
{
    constexpr float phaseLimit = 31.41593f;
    return phases > phaseLimit ? phases - phaseLimit : phases;
}

namespace ring
{
constexpr std::uint32_t size = 1u << 20;
constexpr std::uint32_t mask = size - 1;

/** The whole frames of a length, modulo the ring size.

    Lengths have no upper limit (slow tempos, seconds at high rates). Every float from 2^43 up
    is a whole number of rings, so those and anything not finite give 0 instead of going
    through a float-to-integer conversion that would overflow.
*/
inline std::uint32_t Offset (float length) noexcept
{
    constexpr float wholeRingsFrom = 8796093022208.0f; // 2^43
    if (! (std::abs (length) < wholeRingsFrom))
        return 0;
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (length) & static_cast<std::int64_t> (mask));
}
} // namespace ring
