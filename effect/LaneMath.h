#pragma once

#include <cstdint>
#include <cstring>

/** Sine, cosine and hyperbolic sine for several lanes in one call, inline, so that the engine
    pays neither a library call per lane nor a shared library a user's machine may lack.

    Sine and cosine take the steps of the C library's sinf and cosf (glibc 2.28 and later, after
    Arm's optimized-routines): one reduction by π/2 in double precision and the same two double
    polynomials, evaluated in the same order, so that every result is the library's to the bit as
    it computes them on a processor with fused multiply-add (without one, the library's own
    reduction is less exact and differs in a dozen floats below 40). The engine's equaliser sits in a feedback loop where a last-bit change of a cosine near 1
    moves a 40 Hz pole audibly far, so the library's exact rounding is part of the sound. Those
    functions are within 0.561 ulp of the exact value; `Sinh` keeps the rounding of e^x in a
    second term and stays within one ulp. tests/engine/LaneMathTest.cpp checks both over the
    inputs the engine can give them.
*/
namespace lanes
{
using Float2 = float __attribute__ ((vector_size (2 * sizeof (float)))); // the engine's stereo frame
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

    using Int32x2 = std::int32_t __attribute__ ((vector_size (2 * sizeof (std::int32_t))));
    using Int32x4 = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));

    /** Per double lane, all ones where the bit `mask` of the lane's int is set. Built from 32-bit
        lanes, each twice, as plain SSE2 has no 64-bit compare (and would branch per lane). */
    inline Int2 WhereSet (Int32x2 n, std::int32_t mask) noexcept
    {
        const Int32x4 twice = __builtin_shufflevector (n, n, 0, 0, 1, 1);
        return (Int2) ((twice & mask) != 0);
    }

    inline Double2 Select (Int2 where, Double2 whereSet, Double2 otherwise) noexcept
    {
        return (Double2) ((where & (Int2) whereSet) | (~where & (Int2) otherwise));
    }

    inline Double2 NegateWhere (Int2 where, Double2 v) noexcept
    {
        return (Double2) ((Int2) v ^ (where & (Int2) Double2 { -0.0, -0.0 }));
    }

    // Minimax polynomials for sin r (odd, to r^7) and cos r (to r^8) on |r| ≤ π/4, in double.
    inline Double2 SinPolynomial (Double2 r, Double2 r2) noexcept
    {
        constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;
        const Double2 r3 = r * r2;
        const Double2 sine = (r + r3 * s1) + (r3 * r2) * (s2 + r2 * s3);

        // sin r has the sign of r; only at r = −0 does the sum lose it, where the library
        // returns its argument, −0, itself.
        return (Double2) ((Int2) sine | ((Int2) r & (Int2) Double2 { -0.0, -0.0 }));
    }

    inline Double2 CosPolynomial (Double2 r2) noexcept
    {
        constexpr double c0 = 0x1p0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5,
                         c3 = -0x1.6c087e89a359dp-10, c4 = 0x1.99343027bf8c3p-16;
        const Double2 r4 = r2 * r2;
        return ((c0 + r2 * c1) + r4 * c2) + (r4 * r2) * (c3 + r2 * c4);
    }

    /** Below 0.75 the library takes x itself as r (quadrant 0): no reduction to do. */
    inline bool BothBelowThreeQuarters (Double2 x) noexcept
    {
        const Int2 small = (x < 0.75) & (x > -0.75);
        return (small[0] & small[1]) != 0;
    }

    /** Per lane: sin (x) where `cosine` is 0, cos (x) where it is 1; for |x| < 120. */
    inline Double2 SinOrCos (Double2 x, Int32x2 cosine) noexcept
    {
        // x = n·π/2 + r, |r| ≤ π/4, with n from x · 2^24 · 2/π truncated, then rounded by the
        // shift (below 0.785 this gives n = 0 and r = x exactly). r is x − n·π/2 rounded once,
        // as a fused multiply-add gives it, which is what the library does on every processor
        // that has one: π/2 (the double) in two parts short enough that n times each is exact,
        // and x minus the first exact too, as n·π/2 lies within a factor of 2 of x.
        constexpr double twoOverPiScaled = 0x1.45F306DC9C883p+23;
        constexpr double halfPiHi = 0x1.921FB4p0;
        constexpr double halfPiLo = 0x1.921FB54442D18p0 - halfPiHi;
        const Int32x2 scaled = __builtin_convertvector (x * twoOverPiScaled, Int32x2);
        const Int32x2 n = (scaled + 0x800000) >> 24;
        const Double2 nd = __builtin_convertvector (n, Double2);
        const Double2 r = (x - nd * halfPiHi) - nd * halfPiLo;
        const Double2 r2 = r * r;

        // The sine polynomial serves sin in quadrants 0 and 2 and cos in 1 and 3, with the sign
        // (− in quadrants 1 and 2) on r, exactly, as the polynomial is odd; the cosine is negated
        // in quadrants 2 and 3, as the library's negated coefficients give the same bits.
        const Double2 sine = SinPolynomial (NegateWhere (WhereSet (n + 1, 2), r), r2);
        const Double2 cosineValue = NegateWhere (WhereSet (n, 2), CosPolynomial (r2));
        return Select (WhereSet (n ^ cosine, 1), cosineValue, sine);
    }

    inline Double2 Widen (Float2 x) noexcept { return __builtin_convertvector (x, Double2); }
    inline Float2 Narrow (Double2 x) noexcept { return __builtin_convertvector (x, Float2); }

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

        // e^r − 1 = r + r²·(1/2! + r/3! + … + r^11/13!), the rest below 2^-57; the bracket by
        // Estrin's scheme, in pairs, so that the terms do not wait for each other.
        const Double2 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const Double2 p0 = 1.0 / 2.0 + r * (1.0 / 6.0), p1 = 1.0 / 24.0 + r * (1.0 / 120.0);
        const Double2 p2 = 1.0 / 720.0 + r * (1.0 / 5040.0), p3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
        const Double2 p4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), p5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
        const Double2 tail = ((p0 + r2 * p1) + r4 * (p2 + r2 * p3)) + r8 * (p4 + r2 * p5);
        const Double2 expm1 = r + r2 * tail;
        const Double2 one = 1.0 + expm1;
        const Double2 oneRest = (1.0 - one) + expm1;

        // 2^k from its exponent bits.
        const Double2 scale = FromBits ((Bits (shifted) - Bits (Double2 { roundingShift, roundingShift }) + 1023) << 52);
        hi = one * scale;
        lo = oneRest * scale;
    }
} // namespace detail

/** sin (x) per lane. */
inline Float2 Sin (Float2 x) noexcept
{
    const Double2 wide = detail::Widen (x);
    if (detail::BothBelowThreeQuarters (wide))
        return detail::Narrow (detail::SinPolynomial (wide, wide * wide));
    return detail::Narrow (detail::SinOrCos (wide, detail::Int32x2 { 0, 0 }));
}

inline Float4 Sin (Float4 x) noexcept
{
    const Float2 low = Sin (__builtin_shufflevector (x, x, 0, 1));
    const Float2 high = Sin (__builtin_shufflevector (x, x, 2, 3));
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

/** cos (x) in the first lane, sin (y) in the second. */
inline Float2 CosSin (float x, float y) noexcept
{
    const Double2 wide { x, y };
    if (detail::BothBelowThreeQuarters (wide))
    {
        const Double2 squares = wide * wide;
        const Double2 cosine = detail::CosPolynomial (squares);
        const Double2 sine = detail::SinPolynomial (wide, squares);
        return Float2 { (float) cosine[0], (float) sine[1] };
    }
    return detail::Narrow (detail::SinOrCos (wide, detail::Int32x2 { 1, 0 }));
}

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
