#include "RunStages.h"

#include "ModulationAhead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Eight floats fill one register only in the functions built for AVX below, and the warning is
// about passing them elsewhere; every kernel here is inlined into one of those or a plain one.
#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace stages
{
namespace
{
    using juce::StereoFrame;
    using lanes::Float2;
    using lanes::Float4;
    using lanes::Float8;

    /** Frames side by side: Float4 holds two, Float8 four. */
    template <typename Floats>
    constexpr int framesIn = (int) (sizeof (Floats) / sizeof (StereoFrame));

    /** Per frame, the same frame with its lanes swapped. */
    HALVEX_LANE_INLINE Float4 SwapLanes (Float4 v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2); }
    HALVEX_LANE_INLINE Float8 SwapLanes (Float8 v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

    /** The frames of samples (a0, a1, …) of line A and (b0, b1, …) of line B: (a0, b0, a1, b1, …). */
    HALVEX_LANE_INLINE Float4 Interleave (Float2 a, Float2 b) noexcept { return __builtin_shufflevector (a, b, 0, 2, 1, 3); }
    HALVEX_LANE_INLINE Float8 Interleave (Float4 a, Float4 b) noexcept
    {
        return __builtin_shufflevector (a, b, 0, 4, 1, 5, 2, 6, 3, 7);
    }

    /** Line A's and line B's samples of the frames. */
    HALVEX_LANE_INLINE Float2 LaneA (Float4 v) noexcept { return __builtin_shufflevector (v, v, 0, 2); }
    HALVEX_LANE_INLINE Float2 LaneB (Float4 v) noexcept { return __builtin_shufflevector (v, v, 1, 3); }
    HALVEX_LANE_INLINE Float4 LaneA (Float8 v) noexcept { return __builtin_shufflevector (v, v, 0, 2, 4, 6); }
    HALVEX_LANE_INLINE Float4 LaneB (Float8 v) noexcept { return __builtin_shufflevector (v, v, 1, 3, 5, 7); }

    /** The last frame of `before`, then every frame of `v` but its last. */
    HALVEX_LANE_INLINE Float4 FrameBefore (Float4 before, Float4 v) noexcept { return __builtin_shufflevector (before, v, 2, 3, 4, 5); }
    HALVEX_LANE_INLINE Float8 FrameBefore (Float8 before, Float8 v) noexcept
    {
        return __builtin_shufflevector (before, v, 6, 7, 8, 9, 10, 11, 12, 13);
    }

    template <typename Floats>
    HALVEX_LANE_INLINE Floats Load (const StereoFrame* frames) noexcept
    {
        Floats v;
        std::memcpy (&v, frames, sizeof (v));
        return v;
    }

    template <typename Floats>
    HALVEX_LANE_INLINE void Store (StereoFrame* frames, Floats v) noexcept
    {
        std::memcpy (frames, &v, sizeof (v));
    }

    /** Whether `count` samples from `index` on lie before the end of the ring. */
    HALVEX_LANE_INLINE bool BeforeRingEnd (std::uint32_t index, int count) noexcept
    {
        return index <= ring::size - (std::uint32_t) count;
    }

    //==============================================================================
    template <typename Floats>
    HALVEX_LANE_INLINE void ReadTapsWith (const ring::Lines& lines, StereoFrame* taps, int numFrames) noexcept
    {
        using Half = decltype (LaneA (Floats {}));
        constexpr int step = framesIn<Floats>;
        const std::uint32_t a = lines.writeIndex - lines.lengthOffset[0], b = lines.writeIndex - lines.lengthOffset[1];

        int i = 0;
        for (; i + step <= numFrames; i += step)
        {
            const std::uint32_t atA = (a + (std::uint32_t) i) & ring::mask, atB = (b + (std::uint32_t) i) & ring::mask;
            if (! (BeforeRingEnd (atA, step) && BeforeRingEnd (atB, step)))
                break;
            Half fromA, fromB;
            std::memcpy (&fromA, lines.a + atA, sizeof (fromA));
            std::memcpy (&fromB, lines.b + atB, sizeof (fromB));
            Store (taps + i, Interleave (fromA, fromB));
        }

        // The rest, and the frames at a ring's end, one at a time.
        for (; i < numFrames; ++i)
            taps[i] = StereoFrame { lines.a[(a + (std::uint32_t) i) & ring::mask], lines.b[(b + (std::uint32_t) i) & ring::mask] };
    }

    template <typename Double, typename Floats>
    HALVEX_LANE_INLINE Floats SaturateAndRoute (Floats echoes, bool crossFeed) noexcept
    {
        constexpr float halfPi = 1.5707964f;
        const Floats saturated = lanes::Sin<Double> (lanes::Clamp (echoes, -halfPi, halfPi));
        return crossFeed ? SwapLanes (saturated) : saturated;
    }

    template <typename Floats, typename Double>
    HALVEX_LANE_INLINE void SaturateAndRouteWith (StereoFrame* echoes, int numFrames, bool crossFeed) noexcept
    {
        constexpr int step = framesIn<Floats>;
        int i = 0;
        for (; i + step <= numFrames; i += step)
            Store (echoes + i, SaturateAndRoute<Double> (Load<Floats> (echoes + i), crossFeed));

        for (; i < numFrames; ++i)
        {
            const StereoFrame saturated = lanes::Sin (lanes::Clamp (echoes[i], -1.5707964f, 1.5707964f));
            echoes[i] = crossFeed ? lanes::Swap (saturated) : saturated;
        }
    }

    template <typename Floats>
    HALVEX_LANE_INLINE Floats FeedOf (Floats routed, Floats inputs, FeedGains g) noexcept
    {
        return g.polarity * (g.feedback * routed) + g.input * inputs;
    }

    template <typename Floats>
    HALVEX_LANE_INLINE void WriteFeedWith (Feed& feed, FeedGains gains, const StereoFrame* routed, const StereoFrame* inputs,
                                           int numFrames) noexcept
    {
        constexpr int step = framesIn<Floats>;
        Floats before {};
        std::memcpy ((char*) &before + sizeof (before) - sizeof (StereoFrame), &feed.previous, sizeof (StereoFrame));

        int i = 0;
        for (; i + step <= numFrames && BeforeRingEnd (feed.writeIndex, step); i += step)
        {
            const Floats now = FeedOf (Load<Floats> (routed + i), Load<Floats> (inputs + i), gains);
            const Floats difference = FrameBefore (before, now) - now;
            const auto toA = LaneA (difference), toB = LaneB (difference);
            std::memcpy (feed.lineA + feed.writeIndex, &toA, sizeof (toA));
            std::memcpy (feed.lineB + feed.writeIndex, &toB, sizeof (toB));
            before = now;
            feed.writeIndex += (std::uint32_t) step;
        }
        std::memcpy (&feed.previous, (char*) &before + sizeof (before) - sizeof (StereoFrame), sizeof (StereoFrame));
        feed.writeIndex &= ring::mask;

        // The rest, and the frames at the ring's end, one at a time.
        for (; i < numFrames; ++i)
        {
            const StereoFrame now = FeedOf (routed[i], inputs[i], gains);
            const StereoFrame difference = feed.previous - now;
            feed.lineA[feed.writeIndex] = difference[0];
            feed.lineB[feed.writeIndex] = difference[1];
            feed.previous = now;
            feed.writeIndex = (feed.writeIndex + 1) & ring::mask;
        }
    }

    // Both lanes at once: (b + a) and (b − a)·width are exactly a + b and −(a − b)·width.
    template <typename Floats, typename Swapped>
    HALVEX_LANE_INLINE Floats Mix (Floats routed, Floats inputs, MixGains g, Swapped swap) noexcept
    {
        const Floats swapped = swap (routed);
        const Floats mid = routed + swapped;
        const Floats side = (routed - swapped) * g.width; // (side, −side)
        return g.wet * (0.5f * (mid + side)) + g.dry * inputs;
    }

    template <typename Floats>
    HALVEX_LANE_INLINE void MixOutputWith (const StereoFrame* routed, StereoFrame* frames, int numFrames, MixGains gains) noexcept
    {
        constexpr int step = framesIn<Floats>;
        int i = 0;
        for (; i + step <= numFrames; i += step)
            Store (frames + i, Mix (Load<Floats> (routed + i), Load<Floats> (frames + i), gains, [] (Floats v) { return SwapLanes (v); }));

        for (; i < numFrames; ++i)
            frames[i] = Mix (routed[i], frames[i], gains, [] (StereoFrame v) { return lanes::Swap (v); });
    }

    //==============================================================================
    /** One more step of the slew toward its target: ValueFollower::Advance, which moves one way
        all along. */
    HALVEX_LANE_INLINE float Step (float current, const juce::ValueFollower& slew, bool rising) noexcept
    {
        return rising ? std::min (current + slew.step, slew.target) : std::max (current - slew.step, slew.target);
    }

    /** One frame's design of `filter` from its knob's position, with the library's own e^x. */
    template <ToneFilter filter>
    HALVEX_LANE_INLINE void DesignOne (const float* knob, int frame, float rate, ToneDesigns& d) noexcept
    {
        if constexpr (filter == ToneFilter::lowpass)
            LowpassCoefficients (std::exp (ToneLowpassExponent (knob[frame])), rate, d.lowpassC0[frame], d.lowpassC1[frame]);
        else
            HighpassCoefficients (toneAngularFactor * std::exp (ToneHighpassExponent (knob[frame])), rate, d.highpassB0[frame],
                                  d.highpassB1[frame], d.highpassA1[frame]);
    }

    template <ToneFilter filter>
    void SlewAndDesignEach (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& d) noexcept
    {
        const bool rising = slew.target > slew.current;
        float current = knob[0] = slew.current;
        for (int frame = 1; frame < numFrames; ++frame)
        {
            knob[frame] = current = Step (current, slew, rising);
            DesignOne<filter> (knob, frame, rate, d);
        }
    }

#if HALVEX_WIDE_LANES
    /** Four frames' designs of `filter`, from `first` on; built for AVX2 with FMA, as
        lanes::LibraryExpf is. */
    template <ToneFilter filter>
    __attribute__ ((target ("avx2,fma"))) HALVEX_LANE_INLINE void DesignFour (Float4 knobs, int first, float rate,
                                                                             ToneDesigns& d) noexcept
    {
        const auto store = [] (float* to, Float4 v) { std::memcpy (to, &v, sizeof (v)); };
        if constexpr (filter == ToneFilter::lowpass)
        {
            Float4 c0, c1;
            LowpassCoefficients (lanes::LibraryExpf (ToneLowpassExponent (knobs)), rate, c0, c1);
            store (d.lowpassC0 + first, c0);
            store (d.lowpassC1 + first, c1);
        }
        else
        {
            Float4 b0, b1, a1;
            HighpassCoefficients (toneAngularFactor * lanes::LibraryExpf (ToneHighpassExponent (knobs)), rate, b0, b1, a1);
            store (d.highpassB0 + first, b0);
            store (d.highpassB1 + first, b1);
            store (d.highpassA1 + first, a1);
        }
    }

    // The slew's steps, each waiting on the one before, and four frames' designs together, which
    // wait on nothing but their steps: side by side, the designs take the slew's idle time.
    template <ToneFilter filter>
    __attribute__ ((target ("avx2,fma"))) void SlewAndDesignFused (const juce::ValueFollower& slew, float* knob, int numFrames,
                                                                  float rate, ToneDesigns& d) noexcept
    {
        const bool rising = slew.target > slew.current;
        float current = knob[0] = slew.current;
        int first = 1;
        for (; first + 4 <= numFrames; first += 4)
        {
            // Straight from the steps: a load of the four just stored would wait for all four.
            Float4 knobs;
            for (int lane = 0; lane < 4; ++lane)
                knob[first + lane] = knobs[lane] = current = Step (current, slew, rising);
            DesignFour<filter> (knobs, first, rate, d);
        }
        for (; first < numFrames; ++first)
        {
            knob[first] = current = Step (current, slew, rising);
            DesignOne<filter> (knob, first, rate, d);
        }
    }

    // glibc runs its expf for processors with fused multiply-add where it has both FMA and AVX2.
    bool ProcessorRunsFusedExpf() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("fma") != 0 && __builtin_cpu_supports ("avx2") != 0;
    }

    const bool fusedExpf = ProcessorRunsFusedExpf();
#endif

    template <ToneFilter filter>
    void SlewAndDesign (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& designs) noexcept
    {
#if HALVEX_WIDE_LANES
        if (fusedExpf)
            return SlewAndDesignFused<filter> (slew, knob, numFrames, rate, designs);
#endif
        SlewAndDesignEach<filter> (slew, knob, numFrames, rate, designs);
    }

#if HALVEX_WIDE_LANES
    // Four frames at a time, for processors with AVX2 (no fused multiply-add: it is not enabled
    // here, and our sources forbid contraction anyway).
    __attribute__ ((target ("avx2"))) void ReadTapsWide (const ring::Lines& lines, StereoFrame* taps, int numFrames) noexcept
    {
        ReadTapsWith<Float8> (lines, taps, numFrames);
    }

    __attribute__ ((target ("avx2"))) void SaturateAndRouteWide (StereoFrame* echoes, int numFrames, bool crossFeed) noexcept
    {
        SaturateAndRouteWith<Float8, lanes::Double4> (echoes, numFrames, crossFeed);
    }

    __attribute__ ((target ("avx2"))) void WriteFeedWide (Feed& feed, FeedGains gains, const StereoFrame* routed,
                                                         const StereoFrame* inputs, int numFrames) noexcept
    {
        WriteFeedWith<Float8> (feed, gains, routed, inputs, numFrames);
    }

    __attribute__ ((target ("avx2"))) void MixOutputWide (const StereoFrame* routed, StereoFrame* frames, int numFrames,
                                                         MixGains gains) noexcept
    {
        MixOutputWith<Float8> (routed, frames, numFrames, gains);
    }
#endif
} // namespace

void ReadTaps (const ring::Lines& lines, StereoFrame* taps, int numFrames) noexcept
{
#if HALVEX_WIDE_LANES
    if (ahead::WideLanesInUse())
        return ReadTapsWide (lines, taps, numFrames);
#endif
    ReadTapsWith<Float4> (lines, taps, numFrames);
}

void SaturateAndRoute (StereoFrame* echoes, int numFrames, bool crossFeed) noexcept
{
#if HALVEX_WIDE_LANES
    if (ahead::WideLanesInUse())
        return SaturateAndRouteWide (echoes, numFrames, crossFeed);
#endif
    SaturateAndRouteWith<Float4, lanes::Double2> (echoes, numFrames, crossFeed);
}

void WriteFeed (Feed& feed, FeedGains gains, const StereoFrame* routed, const StereoFrame* inputs, int numFrames) noexcept
{
#if HALVEX_WIDE_LANES
    if (ahead::WideLanesInUse())
        return WriteFeedWide (feed, gains, routed, inputs, numFrames);
#endif
    WriteFeedWith<Float4> (feed, gains, routed, inputs, numFrames);
}

void MixOutput (const StereoFrame* routed, StereoFrame* frames, int numFrames, MixGains gains) noexcept
{
#if HALVEX_WIDE_LANES
    if (ahead::WideLanesInUse())
        return MixOutputWide (routed, frames, numFrames, gains);
#endif
    MixOutputWith<Float4> (routed, frames, numFrames, gains);
}

void SlewToneLowpass (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& designs) noexcept
{
    SlewAndDesign<ToneFilter::lowpass> (slew, knob, numFrames, rate, designs);
}

void SlewToneHighpass (const juce::ValueFollower& slew, float* knob, int numFrames, float rate, ToneDesigns& designs) noexcept
{
    SlewAndDesign<ToneFilter::highpass> (slew, knob, numFrames, rate, designs);
}
} // namespace stages
