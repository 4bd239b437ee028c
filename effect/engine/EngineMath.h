#pragma once

#include "../../base/StereoFrame.h"
#include "LaneMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

/** Per-lane helpers for the two-lane frames of the engine, and the ring index rule. */
namespace lanes
{
using juce::StereoFrame;

// Eight floats fill one register only where the caller is built for AVX, and the warning is
// about passing them elsewhere; the helpers are inlined into their callers.
#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace detail
{
    /** Per lane `a > b ? a : b` and `a < b ? a : b`, to the bit (a NaN on either side gives b).
        Where AVX builds eight lanes the conditional is a compare and a blend. */
    template <typename Floats>
    HALVEX_LANE_INLINE Floats Greater (Floats a, Floats b) noexcept
    {
        return a > b ? a : b;
    }

    template <typename Floats>
    HALVEX_LANE_INLINE Floats Lesser (Floats a, Floats b) noexcept
    {
        return a < b ? a : b;
    }

#if defined(__SSE__)
    // Plain SSE has no blend, and GCC writes the conditional with compares and masks once a side
    // is a constant; x86's own instruction for each is one.
    template <>
    HALVEX_LANE_INLINE Float4 Greater (Float4 a, Float4 b) noexcept
    {
        return __builtin_ia32_maxps (a, b);
    }

    template <>
    HALVEX_LANE_INLINE Float4 Lesser (Float4 a, Float4 b) noexcept
    {
        return __builtin_ia32_minps (a, b);
    }

    template <>
    HALVEX_LANE_INLINE Float2 Greater (Float2 a, Float2 b) noexcept
    {
        const Float4 r = Greater (__builtin_shufflevector (a, a, 0, 1, -1, -1), __builtin_shufflevector (b, b, 0, 1, -1, -1));
        return __builtin_shufflevector (r, r, 0, 1);
    }

    template <>
    HALVEX_LANE_INLINE Float2 Lesser (Float2 a, Float2 b) noexcept
    {
        const Float4 r = Lesser (__builtin_shufflevector (a, a, 0, 1, -1, -1), __builtin_shufflevector (b, b, 0, 1, -1, -1));
        return __builtin_shufflevector (r, r, 0, 1);
    }
#endif
} // namespace detail

/** Per lane, x < lowest ? lowest : (highest < x ? highest : x), as juce::jlimit; no branches. */
template <typename Floats>
HALVEX_LANE_INLINE Floats Clamp (Floats v, float lowest, float highest) noexcept
{
    const Floats low = Floats {} + lowest, high = Floats {} + highest;
    return detail::Lesser (high, detail::Greater (low, v));
}

#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic pop
#endif

inline StereoFrame Swap (StereoFrame v) noexcept { return StereoFrame { v[1], v[0] }; }

inline StereoFrame Abs (StereoFrame v) noexcept { return StereoFrame { std::abs (v[0]), std::abs (v[1]) }; }

/** Per lane: `whereTrue` where `condition` holds, else `otherwise`, without a branch. */
using LaneMask = decltype (StereoFrame {} < StereoFrame {});

inline StereoFrame Select (LaneMask condition, StereoFrame whereTrue, StereoFrame otherwise) noexcept
{
    return condition ? whereTrue : otherwise;
}
} // namespace lanes

/** Oscillator phases run from 0 to about 10π and restart by one subtraction; per lane. A lane
    passes the limit once in thousands of frames: the branch that sees it keeps the subtraction and
    the choice out of the chain that leads from one frame's phases to the next. */
template <typename Floats>
HALVEX_LANE_INLINE Floats WrapOscillatorPhases (Floats phases) noexcept
{
    constexpr float phaseLimit = 31.41593f;
    const auto over = phases > phaseLimit;
    std::int64_t overLanes[(sizeof (over) + sizeof (std::int64_t) - 1) / sizeof (std::int64_t)] {};
    std::memcpy (overLanes, &over, sizeof (over));
    std::int64_t any = 0;
    for (const auto lanes : overLanes)
        any |= lanes;
    if (__builtin_expect (any != 0, 0))
        return over ? phases - phaseLimit : phases;
    return phases;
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

/** The two lines as a frame reads them: their rings, the position the frame writes after
    reading, and the whole frames of the two delay lengths. */
struct Lines
{
    const float* a;
    const float* b;
    std::uint32_t writeIndex;
    std::array<std::uint32_t, 2> lengthOffset;
};

/** How far back the cubic's middle points lie, for chorus offsets (lines A, B) that lie between
    0 and 2/100 s of frames, far below 2^31: their truncation is their floor. */
HALVEX_LANE_INLINE std::array<std::uint32_t, 2> ChorusDistance (const Lines& lines, lanes::Float2 offsets) noexcept
{
    using Int32x2 = lanes::detail::Int32x2;
    const Int32x2 whole = __builtin_convertvector (offsets, Int32x2);
    return { ((std::uint32_t) whole[0] + lines.lengthOffset[0]) & mask, ((std::uint32_t) whole[1] + lines.lengthOffset[1]) & mask };
}

/** The chorus's taps: per line a cubic through four points two frames apart, read just beyond
    y1 toward y0 (t in (−0.2, 0]). */
HALVEX_LANE_INLINE lanes::Float2 InterpolatedTaps (const Lines& lines, lanes::Float2 offsets) noexcept
{
    using Float2 = lanes::Float2;
    using Int32x2 = lanes::detail::Int32x2;
    const Float2 t = -0.2f * (offsets - __builtin_convertvector (__builtin_convertvector (offsets, Int32x2), Float2));

    const auto distance = ChorusDistance (lines, offsets);
    const std::uint32_t baseA = lines.writeIndex - distance[0];
    const std::uint32_t baseB = lines.writeIndex - distance[1];
    const auto at = [&] (std::uint32_t step)
    {
        return Float2 { lines.a[(baseA + step) & mask], lines.b[(baseB + step) & mask] };
    };
    const Float2 y0 = at (0u - 3u), y1 = at (0u - 1u), y2 = at (1u), y3 = at (3u);

    const Float2 a0 = y3 - y2 - y0 + y1;
    const Float2 a1 = y0 - y1 - a0;
    const Float2 a2 = y2 - y0;
    const Float2 t2 = t * t;
    return a2 * t + (a0 * t * t2 + a1 * t2) + y1;
}
} // namespace ring
