// The engine's own sine, cosine and hyperbolic sine against the correctly rounded result, over
// every input the engine can give them; with glibc, the sine and cosine also against its sinf
// and cosf, whose results the engine's sound was made with. The float functions are swept float by float: every
// HALVEX_MATH_STRIDE-th float of each range (default 97); HALVEX_MATH_STRIDE=1 checks every one,
// which takes a few minutes. The double sinh is checked on a dense grid against long double.
#include "../../effect/engine/LaneMath.h"
#include "../../effect/engine/ModulationAhead.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace
{
constexpr float halfPi = 1.5707964f;

/** Floats and doubles as integers that count ulps across zero. */
std::int64_t OrderedBits (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : bits;
}

std::int64_t OrderedBits (double x)
{
    std::int64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

template <typename T>
std::int64_t UlpsApart (T a, T b)
{
    return std::llabs (OrderedBits (a) - OrderedBits (b));
}

std::int64_t Stride()
{
    const char* text = std::getenv ("HALVEX_MATH_STRIDE");
    return text != nullptr && std::atoll (text) > 0 ? std::atoll (text) : 97;
}

struct Worst
{
    std::int64_t ulps = 0;
    float input = 0.0f;
    std::int64_t checked = 0;
    std::int64_t notCorrectlyRounded = 0;
    std::int64_t unlikeTheLibrary = 0;

    void Note (std::int64_t distance, bool likeTheLibrary, float x)
    {
        ++checked;
        notCorrectlyRounded += distance != 0 ? 1 : 0;
        unlikeTheLibrary += likeTheLibrary ? 0 : 1;
        if (distance > ulps)
        {
            ulps = distance;
            input = x;
        }
    }
};

/** Every stride-th float from `lowest` to `highest`, four at a time as the engine calls it.
    The C library's double function, rounded to float, is the reference for the correctly
    rounded result (it is within one double ulp); `library` is its float function. */
template <typename Function, typename Reference, typename Library>
Worst Sweep (float lowest, float highest, Function function, Reference reference, Library library,
             std::int64_t stride = Stride())
{
    Worst worst;
    lanes::Float4 x {};
    int filled = 0;

    const auto check = [&]
    {
        const lanes::Float4 y = function (x);
        for (int lane = 0; lane < filled; ++lane)
            worst.Note (UlpsApart (y[lane], (float) reference ((double) x[lane])),
                        OrderedBits (y[lane]) == OrderedBits (library (x[lane])), x[lane]);
        filled = 0;
    };

    for (auto bits = OrderedBits (lowest); bits <= OrderedBits (highest); bits += stride)
    {
        const auto raw = (std::int32_t) (bits < 0 ? std::numeric_limits<std::int32_t>::min() - bits : bits);
        float value;
        std::memcpy (&value, &raw, sizeof (value));
        x[filled++] = value;
        if (filled == 4)
            check();
    }
    if (filled > 0)
        check();
    return worst;
}

double SinD (double x) { return std::sin (x); }
double CosD (double x) { return std::cos (x); }
float SinF (float x) { return std::sin (x); }
float CosF (float x) { return std::cos (x); }

/** The saturation's sine, two lanes at a time. */
lanes::Float4 Saturation (lanes::Float4 x)
{
    const auto low = lanes::Sin (lanes::Float2 { x[0], x[1] }), high = lanes::Sin (lanes::Float2 { x[2], x[3] });
    return lanes::Float4 { low[0], low[1], high[0], high[1] };
}

/** The oscillators' sine or cosine, as SinCos gives both for two lanes at a time. */
template <bool cosine>
lanes::Float4 OfEachPair (lanes::Float4 x)
{
    lanes::Double2 sineLow, cosineLow, sineHigh, cosineHigh;
    lanes::SinCos (lanes::Double2 { x[0], x[1] }, sineLow, cosineLow);
    lanes::SinCos (lanes::Double2 { x[2], x[3] }, sineHigh, cosineHigh);
    const auto low = cosine ? cosineLow : sineLow, high = cosine ? cosineHigh : sineHigh;
    return lanes::Float4 { (float) low[0], (float) low[1], (float) high[0], (float) high[1] };
}

double Sinh (double x) { return lanes::Sinh (lanes::Double2 { x, 1.0 })[0]; }

double ExpD (double x) { return std::exp (x); }
float ExpF (float x) { return std::exp (x); }

#if HALVEX_WIDE_LANES
 #pragma GCC diagnostic ignored "-Wpsabi"

template <typename Double>
HALVEX_LANE_INLINE void SinCosSinh (const Double* x, Double* sine, Double* cosine, Double* sinh)
{
    lanes::SinCos (*x, *sine, *cosine);
    *sinh = lanes::Sinh (*x + 16.0);
}

// The kernels four lanes wide, built for AVX2 as the engine's wide path is: through an inline
// step that takes pointers, as the engine does, since Clang refuses a direct call that passes
// four doubles from AVX code to a function not marked for it.
__attribute__ ((target ("avx2"))) void WideSinCosSinh (const lanes::Double4* x, lanes::Double4* sine, lanes::Double4* cosine,
                                                       lanes::Double4* sinh)
{
    SinCosSinh (x, sine, cosine, sinh);
}
#endif
} // namespace

TEST (LaneMathTest, SineAndCosineAreWithinTwoUlpsOfTheCorrectlyRoundedFloat)
{
    struct Row
    {
        const char* use;
        float lowest, highest;
        lanes::Float4 (*function) (lanes::Float4);
        double (*reference) (double);
        float (*library) (float);
    };
    // The saturation sees −π/2 … π/2; the oscillators' phases run from 0 to a little over 10π;
    // the equaliser's design angle stays within 0 … 0.9π. Negative phases are covered too.
    const Row rows[] {
        { "saturation", -halfPi, halfPi, Saturation, SinD, SinF },
        { "saturation, beyond", -40.0f, 40.0f, Saturation, SinD, SinF },
        { "sine of a phase", -40.0f, 40.0f, OfEachPair<false>, SinD, SinF },
        { "cosine of a phase", -40.0f, 40.0f, OfEachPair<true>, CosD, CosF },
    };

    for (const auto& row : rows)
    {
        const auto worst = Sweep (row.lowest, row.highest, row.function, row.reference, row.library);
        EXPECT_LE (worst.ulps, 2) << row.use << " at " << worst.input;
        EXPECT_GT (worst.checked, 1000000) << row.use;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)
        // Same steps, same results; a processor without fused multiply-add gives the library
        // a less exact reduction, which differs in a dozen of the billion floats up to 40.
        EXPECT_LE (worst.unlikeTheLibrary * 1000000, worst.checked) << row.use;
#endif
        std::printf ("%-18s %lld floats, %lld not correctly rounded, worst %lld ulp (at %.9g), %lld unlike the C library\n",
                     row.use, (long long) worst.checked, (long long) worst.notCorrectlyRounded, (long long) worst.ulps,
                     (double) worst.input, (long long) worst.unlikeTheLibrary);
    }
}

#if HALVEX_WIDE_LANES
namespace
{
// Built for AVX2 with FMA, as the engine's callers of the kernel are.
__attribute__ ((target ("avx2,fma"))) lanes::Float4 LibraryExpf (lanes::Float4 x) { return lanes::LibraryExpf (x); }
} // namespace
#endif

TEST (LaneMathTest, ExpIsTheLibrarysOwnWhereItsFusedBuildRuns)
{
#if HALVEX_WIDE_LANES && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)
    if (! (__builtin_cpu_supports ("fma") && __builtin_cpu_supports ("avx2")))
        GTEST_SKIP() << "the library's expf here is its build without fused multiply-add";

    // The tone filters' knobs give exponents from 2.99 to 9.91: every float of those; and a sweep
    // of the rest of the library's fast path.
    struct Row
    {
        const char* use;
        float lowest, highest;
        std::int64_t stride;
    };
    const Row rows[] {
        { "tone filters", 2.99f, 9.91f, 1 },
        { "fast path", -87.0f, 87.0f, Stride() },
    };
    for (const auto& row : rows)
    {
        const auto worst = Sweep (row.lowest, row.highest, LibraryExpf, ExpD, ExpF, row.stride);
        EXPECT_EQ (worst.unlikeTheLibrary, 0) << row.use;
        EXPECT_LE (worst.ulps, 1) << row.use << " at " << worst.input;
        EXPECT_GT (worst.checked, 1000000) << row.use;
        std::printf ("exp, %-13s %lld floats, %lld not correctly rounded, worst %lld ulp (at %.9g), %lld unlike the C library\n",
                     row.use, (long long) worst.checked, (long long) worst.notCorrectlyRounded, (long long) worst.ulps,
                     (double) worst.input, (long long) worst.unlikeTheLibrary);
    }
#else
    GTEST_SKIP() << "no fused build of the library's expf to match here";
#endif
}

TEST (LaneMathTest, ExactValuesAtTheQuadrants)
{
    // Zero and the signs of the quadrants are where a range reduction goes wrong first.
    for (const auto sine : { Saturation, OfEachPair<false> })
    {
        const auto y = sine (lanes::Float4 { 0.0f, -0.0f, halfPi, -halfPi });
        EXPECT_EQ (y[0], 0.0f);
        EXPECT_FALSE (std::signbit (y[0]));
        EXPECT_TRUE (std::signbit (y[1]));
        EXPECT_EQ (y[2], 1.0f);
        EXPECT_EQ (y[3], -1.0f);
    }
    const auto cosine = OfEachPair<true> (lanes::Float4 { 0.0f, -0.0f, 3.14159274f, -3.14159274f });
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (cosine[lane], lane < 2 ? 1.0f : -1.0f) << lane;
}

TEST (LaneMathTest, SinhIsWithinTwoUlpsOfTheCorrectlyRoundedDouble)
{
    // The equaliser's design asks for sinh (w0 · 1.3863 / sin w0) with w0 in 0 … 0.9π: from
    // 1.386 to about 12.7. Checked from 1 to 16, on a grid and at random points, against the
    // x87 long double sinh (11 more bits), rounded to double.
    std::int64_t worst = 0;
    double worstAt = 0.0;
    long double largestError = 0.0L;
    const auto check = [&] (double x)
    {
        const long double exact = sinhl ((long double) x);
        const double value = Sinh (x);
        const auto distance = UlpsApart (value, (double) exact);
        const long double ulp = (long double) std::nextafter ((double) exact, DBL_MAX) - (long double) (double) exact;
        largestError = std::max (largestError, std::fabs ((long double) value - exact) / ulp);
        if (distance > worst)
        {
            worst = distance;
            worstAt = x;
        }
    };

    constexpr int gridPoints = 4000000;
    for (int i = 0; i <= gridPoints; ++i)
        check (1.0 + 15.0 * (double) i / gridPoints);

    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> anywhere (1.0, 16.0);
    for (int i = 0; i < 4000000; ++i)
        check (anywhere (random));

    // Just below a power of two the result's ulp halves and the bound is tightest.
    for (int power = 1; power <= 22; ++power)
    {
        const double x = std::asinh (std::ldexp (1.0, power));
        for (int step = -20000; step <= 20000; ++step)
            if (const double near = x + step * 1.0e-12 * x; near >= 1.0)
                check (near);
    }

    EXPECT_LE (worst, 2) << "at " << worstAt;
    std::printf ("sinh: worst %lld ulp from the correctly rounded double (at %.17g), largest error %.3Lf ulp\n",
                 (long long) worst, worstAt, largestError);
}

TEST (LaneMathTest, FourLanesGiveTheBitsOfTwo)
{
#if HALVEX_WIDE_LANES
    if (! ahead::WideLanesAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

    // Every stride-th float of the oscillators' range, and the sinh of each plus 16.
    std::int64_t checked = 0, unlike = 0;
    const auto stride = Stride();
    const auto same = [] (double a, double b) { return OrderedBits (a) == OrderedBits (b); };
    for (auto bits = OrderedBits (-40.0f); bits <= OrderedBits (40.0f); bits += 4 * stride)
    {
        lanes::Double4 x;
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto ordered = bits + lane * stride;
            const auto raw = (std::int32_t) (ordered < 0 ? std::numeric_limits<std::int32_t>::min() - ordered : ordered);
            float value;
            std::memcpy (&value, &raw, sizeof (value));
            x[lane] = value;
        }

        lanes::Double4 sine, cosine, sinh;
        WideSinCosSinh (&x, &sine, &cosine, &sinh);
        for (int pair = 0; pair < 2; ++pair)
        {
            const lanes::Double2 narrow { x[2 * pair], x[2 * pair + 1] };
            lanes::Double2 narrowSine, narrowCosine;
            lanes::SinCos (narrow, narrowSine, narrowCosine);
            const lanes::Double2 narrowSinh = lanes::Sinh (narrow + 16.0);
            for (int lane = 0; lane < 2; ++lane)
            {
                ++checked;
                const int wide = 2 * pair + lane;
                unlike += same (sine[wide], narrowSine[lane]) && same (cosine[wide], narrowCosine[lane])
                                  && same (sinh[wide], narrowSinh[lane])
                              ? 0
                              : 1;
            }
        }
    }
    EXPECT_GT (checked, 1000000);
    EXPECT_EQ (unlike, 0);
#else
    GTEST_SKIP() << "no wide lanes on this platform";
#endif
}
