#pragma once

#include <cstdint>
#include <cstring>

/** Sine, cosine and hyperbolic sine for several lanes in one call, inline, so that the engine
    pays neither a library call per lane nor a shared library a user's machine may lack.

    The float functions work in double precision inside: the range reduction and the
    polynomials are far more accurate than a float needs, so the result is the correctly
    rounded float except, rarely, one ulp away when the exact value lies within about 2^-12 ulp
    of a rounding boundary. `Sinh` keeps the rounding error of e^x in a second term, so it stays
    within about one ulp of the exact double. tests/engine/LaneMathTest.cpp proves both bounds
    over the inputs the engine can reach.
*/
namespace lanes
{
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Double2 = double __attribute__ ((vector_size (2 * sizeof (double))));
using Int2 = std::int64_t __attribute__ ((vector_size (2 * sizeof (std::int64_t))));

namespace detail
{
    /** Adding this to |v| < 2^51 rounds v to a whole number, which then sits in the low bits. */
    constexpr double roundingShift = 6755399441055744.0; // 1.5 · 2^52

    inline Int2 Bits (Double2 v) noexcept
    {
        Int2 bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    inline Double2 FromBits (Int2 bits) noexcept
    {
        Double2 v;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }

    /** Per lane: sin (x) where `quarterTurns` is 0, cos (x) where it is 1. Accurate for
        |x| < 2^20; the engine's angles stay below 40. */
    inline Double2 SinOrCos (Double2 x, Int2 quarterTurns) noexcept
    {
        // x = k·π/2 + r with |r| ≤ π/4. π/2 in two parts: the first has 33 bits, so that k
        // times it is exact, and the subtraction from x is exact too.
        constexpr double twoOverPi = 0.63661977236758134308;
        constexpr double halfPi1 = 1.57079632673412561417e+00;
        constexpr double halfPi1Tail = 6.07710050650619224932e-11;

        const Double2 shifted = x * twoOverPi + roundingShift;
        const Double2 k = shifted - roundingShift;
        const Double2 r = (x - k * halfPi1) - k * halfPi1Tail;
        const Int2 quadrant = Bits (shifted) + quarterTurns;

        // Taylor series to r^11 and r^12: at |r| = π/4 the first term left out is below 2^-36
        // of the result, which a float cannot see.
        const Double2 r2 = r * r;
        const Double2 sine = r * (1.0 + r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0))))));
        const Double2 cosine = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0))))));

        const Double2 value = (quadrant & 1) != 0 ? cosine : sine;
        return (quadrant & 2) != 0 ? -value : value;
    }

    inline Float4 SinOrCos (Float4 x, Int2 lowQuarterTurns, Int2 highQuarterTurns) noexcept
    {
        const Double2 low = SinOrCos (Double2 { x[0], x[1] }, lowQuarterTurns);
        const Double2 high = SinOrCos (Double2 { x[2], x[3] }, highQuarterTurns);
        return Float4 { (float) low[0], (float) low[1], (float) high[0], (float) high[1] };
    }

    /** e^x = hi + lo per lane, for |x| < 700: hi is e^x rounded, lo the better part of what
        the rounding lost. */
    inline void Exp (Double2 x, Double2& hi, Double2& lo) noexcept
    {
        // x = k·ln 2 + r with |r| ≤ ln 2 / 2; ln 2 in two parts, the first with 32 bits.
        constexpr double oneOverLn2 = 1.44269504088896338700e+00;
        constexpr double ln2Hi = 6.93147180369123816490e-01;
        constexpr double ln2Lo = 1.90821492927058770002e-10;

        const Double2 shifted = x * oneOverLn2 + roundingShift;
        const Double2 k = shifted - roundingShift;
        const Double2 r = (x - k * ln2Hi) - k * ln2Lo;

        // e^r − 1 by its Taylor series to r^13 (the rest is below 2^-57), then 1 + that as hi + lo.
        const Double2 tail = 1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0 + r * (1.0 / 3628800.0 + r * (1.0 / 39916800.0 + r * (1.0 / 479001600.0 + r * (1.0 / 6227020800.0)))))))))));
        const Double2 expm1 = r + r * r * tail;
        const Double2 one = 1.0 + expm1;
        const Double2 oneRest = (1.0 - one) + expm1;

        // 2^k from its exponent bits.
        const Double2 scale = FromBits ((Bits (shifted) - Bits (Double2 { roundingShift, roundingShift }) + 1023) << 52);
        hi = one * scale;
        lo = oneRest * scale;
    }
} // namespace detail

/** sin (x) per lane. */
inline Float4 Sin (Float4 x) noexcept { return detail::SinOrCos (x, Int2 { 0, 0 }, Int2 { 0, 0 }); }

/** cos (x) in the first lane, sin (y) in the second. */
inline Float4 CosSin (float x, float y) noexcept { return detail::SinOrCos (Float4 { x, y, 0.0f, 0.0f }, Int2 { 1, 0 }, Int2 { 0, 0 }); }

/** sinh (x) in double precision for x ≥ 1, where e^−x is at most e^x / 7 and the difference
    loses nothing; e^x and e^−x come from one two-lane call. */
inline double Sinh (double x) noexcept
{
    Double2 hi, lo;
    detail::Exp (Double2 { x, -x }, hi, lo);

    // The difference of the two rounded parts, what its rounding loses (exact, as e^x is the
    // larger), then the parts the exponentials' rounding lost.
    const double difference = hi[0] - hi[1];
    const double lost = -hi[1] - (difference - hi[0]);
    return 0.5 * (difference + (lost + (lo[0] - lo[1])));
}
} // namespace lanes
