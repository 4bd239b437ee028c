#pragma once

#include <cstdint>
#include <cstring>

/** Sine, cosine and hyperbolic sine for several lanes in one call, inline, so that the engine
    pays neither a library call per lane nor a shared library a user's machine may lack.

    Sine and cosine take the steps of the C library's sinf and cosf (glibc 2.28 and later, after
    Arm's optimized-routines): one reduction by π/2 in double precision and the same two double
    polynomials, evaluated in the same order, so that every result is the library's to the bit as
    it computes them on a processor with fused multiply-add (without one, the library's own
    reduction is less exact and differs in a dozen floats below 40). The engine's equaliser sits
    in a feedback loop where a last-bit change of a cosine near 1 moves a 40 Hz pole audibly far,
    so the library's exact rounding is part of the sound. Those functions are within 0.561 ulp of
    the exact value; `Sinh` keeps the rounding of e^x in a second term and stays within one ulp.
    tests/engine/LaneMathTest.cpp checks both over the inputs the engine can give them.

    The kernels take two doubles (plain SSE2) or four (in code built for AVX): every lane goes
    through the same IEEE operations either way, so the width never changes a result.
*/
/** The lane kernels are always inlined, so that each is compiled for the instruction set of the
    code that calls it (plain SSE2, or AVX where a caller is built for it). */
#define HALVEX_LANE_INLINE inline __attribute__ ((always_inline))

namespace lanes
{
using Float2 = float __attribute__ ((vector_size (2 * sizeof (float)))); // the engine's stereo frame
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Float8 = float __attribute__ ((vector_size (8 * sizeof (float))));
using Double2 = double __attribute__ ((vector_size (2 * sizeof (double))));
using Double4 = double __attribute__ ((vector_size (4 * sizeof (double))));
using Int2 = std::int64_t __attribute__ ((vector_size (2 * sizeof (std::int64_t))));
using Int4 = std::int64_t __attribute__ ((vector_size (4 * sizeof (std::int64_t))));

// Four doubles fill one register only where the caller is built for AVX, and the warning is
// about passing them elsewhere; the kernels are inlined into their callers.
#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace detail
{
    using Int32x2 = std::int32_t __attribute__ ((vector_size (2 * sizeof (std::int32_t))));
    using Int32x4 = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));
    using Int32x8 = std::int32_t __attribute__ ((vector_size (8 * sizeof (std::int32_t))));
    using UInt32x4 = std::uint32_t __attribute__ ((vector_size (4 * sizeof (std::uint32_t))));
    using UInt32x8 = std::uint32_t __attribute__ ((vector_size (8 * sizeof (std::uint32_t))));

    /** For a vector of doubles, the vectors with as many lanes: 64-bit integers, 32-bit
        integers, the 32-bit halves of the 64-bit lanes (signed and unsigned), and floats. */
    template <typename Double>
    struct LanesOf;

    template <>
    struct LanesOf<Double2>
    {
        using Int = Int2;
        using Int32 = Int32x2;
        using Halves = Int32x4;
        using UHalves = UInt32x4;
        using Float = Float2;
    };

    template <>
    struct LanesOf<Double4>
    {
        using Int = Int4;
        using Int32 = Int32x4;
        using Halves = Int32x8;
        using UHalves = UInt32x8;
        using Float = Float4;
    };

    /** Adding this to |v| < 2^51 rounds v to a whole number, which then sits in the low bits. */
    constexpr double roundingShift = 6755399441055744.0; // 1.5 · 2^52

    template <typename Double>
    HALVEX_LANE_INLINE typename LanesOf<Double>::Int Bits (Double v) noexcept
    {
        typename LanesOf<Double>::Int bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    template <typename Double>
    HALVEX_LANE_INLINE Double FromBits (typename LanesOf<Double>::Int bits) noexcept
    {
        Double v;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }

    /** The sign bit of every lane. */
    template <typename Double>
    HALVEX_LANE_INLINE typename LanesOf<Double>::Int SignBits() noexcept
    {
        return Bits (-Double {});
    }

    /** Each lane's 32-bit value in both halves of its 64-bit lane, so that whole-lane masks come
        from 32-bit shifts: plain SSE2 has no 64-bit compare (and would branch per lane). */
    HALVEX_LANE_INLINE Int32x4 Spread (Int32x2 n) noexcept { return __builtin_shufflevector (n, n, 0, 0, 1, 1); }
    HALVEX_LANE_INLINE Int32x8 Spread (Int32x4 n) noexcept { return __builtin_shufflevector (n, n, 0, 0, 1, 1, 2, 2, 3, 3); }

    /** Per lane, all ones where bit `bit` of the spread value `n` is set. */
    template <int bit, typename Double>
    HALVEX_LANE_INLINE typename LanesOf<Double>::Int WhereBit (typename LanesOf<Double>::Halves n) noexcept
    {
        using L = LanesOf<Double>;
        return (typename L::Int) ((typename L::Halves) ((typename L::UHalves) n << (31 - bit)) >> 31);
    }

    /** Per lane, a double's sign bit where bit `bit` of the spread value `n` is set. */
    template <int bit, typename Double>
    HALVEX_LANE_INLINE typename LanesOf<Double>::Int SignWhereBit (typename LanesOf<Double>::Halves n) noexcept
    {
        using L = LanesOf<Double>;
        return (typename L::Int) ((typename L::UHalves) n << (31 - bit)) & SignBits<Double>();
    }

    // Minimax polynomials for sin r (odd, to r^7) and cos r (to r^8) on |r| ≤ π/4, in double.
    template <typename Double>
    HALVEX_LANE_INLINE Double SinPolynomial (Double r, Double r2) noexcept
    {
        constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;
        const Double r3 = r * r2;
        const Double sine = (r + r3 * s1) + (r3 * r2) * (s2 + r2 * s3);

        // sin r has the sign of r; only at r = −0 does the sum lose it, where the library
        // returns its argument, −0, itself.
        return FromBits<Double> (Bits (sine) | (Bits (r) & SignBits<Double>()));
    }

    template <typename Double>
    HALVEX_LANE_INLINE Double CosPolynomial (Double r2) noexcept
    {
        constexpr double c0 = 0x1p0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5,
                         c3 = -0x1.6c087e89a359dp-10, c4 = 0x1.99343027bf8c3p-16;
        const Double r4 = r2 * r2;
        return ((c0 + r2 * c1) + r4 * c2) + (r4 * r2) * (c3 + r2 * c4);
    }

    /** e^x = hi + lo per lane, for |x| < 700: hi is e^x rounded, lo the better part of what
        the rounding lost. */
    template <typename Double>
    HALVEX_LANE_INLINE void Exp (Double x, Double& hi, Double& lo) noexcept
    {
        // x = k·ln 2 + r with |r| ≤ ln 2 / 2; ln 2 in two parts, the first with 32 bits.
        constexpr double oneOverLn2 = 1.44269504088896338700e+00;
        constexpr double ln2Hi = 6.93147180369123816490e-01;
        constexpr double ln2Lo = 1.90821492927058770002e-10;

        const Double shifted = x * oneOverLn2 + roundingShift;
        const Double k = shifted - roundingShift;
        const Double r = (x - k * ln2Hi) - k * ln2Lo;

        // e^r − 1 = r + r²·(1/2! + r/3! + … + r^11/13!), the rest below 2^-57; the bracket by
        // Estrin's scheme, in pairs, so that the terms do not wait for each other.
        const Double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const Double p0 = 1.0 / 2.0 + r * (1.0 / 6.0), p1 = 1.0 / 24.0 + r * (1.0 / 120.0);
        const Double p2 = 1.0 / 720.0 + r * (1.0 / 5040.0), p3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
        const Double p4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), p5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
        const Double tail = ((p0 + r2 * p1) + r4 * (p2 + r2 * p3)) + r8 * (p4 + r2 * p5);
        const Double expm1 = r + r2 * tail;
        const Double one = 1.0 + expm1;
        const Double oneRest = (1.0 - one) + expm1;

        // 2^k from its exponent bits.
        const Double scale = FromBits<Double> ((Bits (shifted) - Bits (Double {} + roundingShift) + 1023) << 52);
        hi = one * scale;
        lo = oneRest * scale;
    }
} // namespace detail

/** sin x and cos x of every lane, for |x| < 120.

    x = n·π/2 + r with |r| ≤ π/4: n from x · 2^24 · 2/π truncated, then rounded by the shift
    (below 0.785 this gives n = 0 and r = x exactly). r is x − n·π/2 rounded once, as a fused
    multiply-add gives it, which is what the library does on every processor that has one: π/2
    (the double) in two parts short enough that n times each is exact, and x minus the first
    exact too, as n·π/2 lies within a factor of 2 of x.
*/
template <typename Double>
HALVEX_LANE_INLINE void SinCos (Double x, Double& sine, Double& cosine) noexcept
{
    using namespace detail;
    using L = LanesOf<Double>;
    constexpr double twoOverPiScaled = 0x1.45F306DC9C883p+23;
    constexpr double halfPiHi = 0x1.921FB4p0;
    constexpr double halfPiLo = 0x1.921FB54442D18p0 - halfPiHi;

    const auto scaled = __builtin_convertvector (x * twoOverPiScaled, typename L::Int32);
    const auto n = (scaled + 0x800000) >> 24;
    const Double nd = __builtin_convertvector (n, Double);
    const Double r = (x - nd * halfPiHi) - nd * halfPiLo;
    const Double r2 = r * r;

    // The sine polynomial gives sin in quadrants 0 and 2 and cos in 1 and 3, negated (exactly,
    // as it is odd) in quadrants 1 and 2; the cosine polynomial is negated in quadrants 2 and 3,
    // as the library's negated coefficients give the same bits.
    const auto quadrant = Spread (n);
    const auto bySine = Bits (SinPolynomial (r, r2)) ^ SignWhereBit<1, Double> (quadrant + 1);
    const auto byCosine = Bits (CosPolynomial (r2)) ^ SignWhereBit<1, Double> (quadrant);
    const auto odd = WhereBit<0, Double> (quadrant);
    sine = FromBits<Double> ((odd & byCosine) | (~odd & bySine));
    cosine = FromBits<Double> ((odd & bySine) | (~odd & byCosine));
}

/** sinh x per lane, for x ≥ 1, where e^−x is at most e^x / 7 and the difference loses nothing. */
template <typename Double>
HALVEX_LANE_INLINE Double Sinh (Double x) noexcept
{
    Double up, upRest, down, downRest;
    detail::Exp (x, up, upRest);
    detail::Exp (-x, down, downRest);

    // The difference of the two rounded parts, what its rounding loses (exact, as e^x is the
    // larger), then the parts the exponentials' rounding lost.
    const Double difference = up - down;
    const Double lost = -down - (difference - up);
    return 0.5 * (difference + (lost + (upRest - downRest)));
}

template <typename Double>
HALVEX_LANE_INLINE typename detail::LanesOf<Double>::Float Narrow (Double x) noexcept
{
    return __builtin_convertvector (x, typename detail::LanesOf<Double>::Float);
}

HALVEX_LANE_INLINE Double2 Widen (Float2 x) noexcept { return __builtin_convertvector (x, Double2); }
HALVEX_LANE_INLINE Double4 Widen (Float4 x) noexcept { return __builtin_convertvector (x, Double4); }

/** sin x of every lane, for the saturation, whose input lies within ±π/2: two lanes (one frame),
    four or eight (frames side by side), each half of them in one vector of doubles, `Double`.

    Below 0.75 the library takes x itself as r (quadrant 0), and most echoes are that quiet: when
    every lane is, the polynomial alone. SinCos gives such a lane the same bits, so a louder lane
    beside it changes nothing of it. */
template <typename Double, typename Floats>
HALVEX_LANE_INLINE Floats Sin (Floats x) noexcept
{
    using Half = typename detail::LanesOf<Double>::Float;
    constexpr size_t halves = sizeof (Floats) / sizeof (Half);
    static_assert (halves == 1 || halves == 2);

    const auto small = (x < 0.75f) & (x > -0.75f);
    std::int64_t smallLanes[sizeof (small) / sizeof (std::int64_t)];
    std::memcpy (smallLanes, &small, sizeof (small));
    std::int64_t allSmall = -1;
    for (const auto bothSmall : smallLanes)
        allSmall &= bothSmall;

    Half parts[halves];
    std::memcpy (parts, &x, sizeof (x));
    for (auto& part : parts)
    {
        const Double wide = Widen (part);
        if (allSmall == -1)
        {
            part = Narrow (detail::SinPolynomial (wide, wide * wide));
        }
        else
        {
            Double sine, cosine;
            SinCos (wide, sine, cosine);
            part = Narrow (sine);
        }
    }
    std::memcpy (&x, parts, sizeof (x));
    return x;
}

/** sin x of both lanes of one frame. */
HALVEX_LANE_INLINE Float2 Sin (Float2 x) noexcept { return Sin<Double2> (x); }

#if defined(__x86_64__)
/** e^x of four floats, |x| < 88, to the bit as the C library's expf gives it where glibc (2.28
    and later) runs its build for processors with fused multiply-add and AVX2; only there: on
    other processors the library rounds differently. The steps are the library's (after Arm's
    optimized-routines): x·32/ln 2 = k + r, |r| ≤ 1/2; 2^(k/32) from a table of 32; 2^(r/32) by a
    cubic; the products that the library fuses, fused. Built for AVX2 with FMA, the only callers. */
__attribute__ ((target ("avx2,fma"))) HALVEX_LANE_INLINE Float4 LibraryExpf (Float4 x) noexcept
{
    // 2^(i/32) in double, less i·2^47 in its bits, so that adding k·2^47 gives 2^(k/32).
    static constexpr std::uint64_t table[32] {
        0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
        0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
        0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
        0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
        0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
        0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
        0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
    };
    constexpr double thirtyTwoOverLn2 = 0x1.71547652b82fep+5;
    constexpr double shift = 0x1.8p+52;
    constexpr double c0 = 0x1.c6af84b912394p-20, c1 = 0x1.ebfce50fac4f3p-13, c2 = 0x1.62e42ff0c52d6p-6;

    using D = double __attribute__ ((vector_size (4 * sizeof (double)))); // Double4, here where AVX is on
    using U = std::uint64_t __attribute__ ((vector_size (4 * sizeof (std::uint64_t))));
    const D none {};

    const D xd = __builtin_convertvector (x, D);
    const D shifted = __builtin_ia32_vfmaddpd256 (none + thirtyTwoOverLn2, xd, none + shift);
    U k;
    std::memcpy (&k, &shifted, sizeof (k));
    const D kd = shifted - shift;
    const D r = __builtin_ia32_vfmaddpd256 (none + thirtyTwoOverLn2, xd, -kd);

    const U bits = U { table[k[0] & 31], table[k[1] & 31], table[k[2] & 31], table[k[3] & 31] } + (k << 47);
    D scale;
    std::memcpy (&scale, &bits, sizeof (scale));

    const D z = __builtin_ia32_vfmaddpd256 (r, none + c0, none + c1);
    const D r2 = r * r;
    const D y = __builtin_ia32_vfmaddpd256 (z, r2, __builtin_ia32_vfmaddpd256 (r, none + c2, none + 1.0)) * scale;
    return __builtin_convertvector (y, Float4);
}
#endif

#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic pop
#endif
} // namespace lanes
