#include "ModulationAhead.h"

#include <cstring>

// Four doubles fill one register only in the functions built for AVX below, and the warning is
// about passing them elsewhere; every kernel here is inlined into one of those or a plain one.
#if defined(__GNUC__) // and Clang
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace ahead
{
namespace
{
    /** Oscillator B runs a little slower than A, so the two lines never move together. */
    juce::StereoFrame ChorusStep (float rate) noexcept { return juce::StereoFrame { rate, 0.973f * rate }; }

    /** Three unrelated speeds, so the sweep's sum wanders without an audible period. */
    lanes::Float4 SweepStep (float increment) noexcept
    {
        return lanes::Float4 { 3.42f * increment, 4.0f * increment, 4.73f * increment, 0.0f };
    }

    using lanes::detail::LanesOf;

    /** The even lanes of `even` and the odd lanes of `odd`. */
    HALVEX_LANE_INLINE lanes::Double2 EvenOdd (lanes::Double2 even, lanes::Double2 odd) noexcept
    {
        return __builtin_shufflevector (even, odd, 0, 3);
    }

    HALVEX_LANE_INLINE lanes::Double4 EvenOdd (lanes::Double4 even, lanes::Double4 odd) noexcept
    {
        return __builtin_shufflevector (even, odd, 0, 5, 2, 7);
    }

    bool readTapsAhead = true;

    /** Whether every lane of a mask is set. */
    HALVEX_LANE_INLINE bool All (lanes::detail::Int32x4 mask) noexcept
    {
        std::int64_t halves[2];
        std::memcpy (halves, &mask, sizeof (halves));
        return (halves[0] & halves[1]) == -1;
    }

    /** The run's taps, if no frame of it reads a place that an earlier one writes: the lines
        then hold all that the run will read.

        Each tap is the cubic of ring::InterpolatedTaps, four frames of a line at a time. While a
        line's whole frames of chorus offset stay put, the four frames' points lie side by side
        in the ring, one frame apart, and come in four loads. */
    HALVEX_LANE_INLINE bool ReadTaps (Chorus& chorus, const ring::Lines& lines) noexcept
    {
        using lanes::Float4;
        using Int32x4 = lanes::detail::Int32x4;
        using UInt32x4 = lanes::detail::UInt32x4;
        constexpr std::uint32_t mask = ring::mask;

        for (size_t first = 0; first < (size_t) frames; first += 4)
        {
            Float4 pairs[2];
            std::memcpy (pairs, &chorus.offsets[first], sizeof (pairs)); // (A, B) of four frames
            Float4 tap[2];

            for (size_t line = 0; line < 2; ++line)
            {
                const Float4 offsets = line == 0 ? __builtin_shufflevector (pairs[0], pairs[1], 0, 2, 4, 6)
                                                 : __builtin_shufflevector (pairs[0], pairs[1], 1, 3, 5, 7);
                const Int32x4 whole = __builtin_convertvector (offsets, Int32x4);
                const Float4 t = -0.2f * (offsets - __builtin_convertvector (whole, Float4));

                // The four points lie up to 3 frames either side of `distance` behind each
                // frame's write; none may reach back to a frame of this run.
                const UInt32x4 distance = ((UInt32x4) whole + lines.lengthOffset[line]) & mask;
                if (! All ((Int32x4) (distance >= (std::uint32_t) frames + 3) & (Int32x4) (distance <= mask - 3)))
                    return false;

                const UInt32x4 middle = lines.writeIndex + (std::uint32_t) first + UInt32x4 { 0, 1, 2, 3 } - distance;
                const float* ring = line == 0 ? lines.a : lines.b;
                Float4 y[4];
                const std::uint32_t start = (middle[0] - 3) & mask;
                if (All ((Int32x4) (distance == distance[0])) && start <= mask - 9)
                {
                    for (size_t k = 0; k < 4; ++k)
                        std::memcpy (&y[k], ring + start + 2 * k, sizeof (Float4));
                }
                else
                {
                    for (size_t k = 0; k < 4; ++k)
                        for (int frame = 0; frame < 4; ++frame)
                            y[k][frame] = ring[(middle[frame] + 2 * (std::uint32_t) k - 3) & mask];
                }

                const Float4 a0 = y[3] - y[2] - y[0] + y[1];
                const Float4 a1 = y[0] - y[1] - a0;
                const Float4 a2 = y[2] - y[0];
                const Float4 t2 = t * t;
                tap[line] = a2 * t + (a0 * t * t2 + a1 * t2) + y[1];
            }

            const Float4 interleaved[2] { __builtin_shufflevector (tap[0], tap[1], 0, 4, 1, 5),
                                          __builtin_shufflevector (tap[0], tap[1], 2, 6, 3, 7) };
            std::memcpy (&chorus.taps[first], interleaved, sizeof (interleaved));
        }
        return true;
    }

    template <typename Double>
    HALVEX_LANE_INLINE void ComputeChorusWith (Chorus& chorus, juce::StereoFrame phases, float rate, float depth,
                                               const ring::Lines* lines) noexcept
    {
        using Floats = typename LanesOf<Double>::Float;
        constexpr int framesPerVector = (int) (sizeof (Floats) / sizeof (juce::StereoFrame));

        // A frame reads the lines where its phases stood before it advanced them.
        std::array<juce::StereoFrame, frames> before;
        const juce::StereoFrame step = ChorusStep (rate);
        for (int frame = 0; frame < frames; ++frame)
        {
            before[(size_t) frame] = phases;
            phases = WrapOscillatorPhases (phases + step);
            chorus.phasesAfter[(size_t) frame] = phases;
        }

        // Lanes alternate line A (its cosine) and line B (its sine), frame after frame.
        for (int frame = 0; frame < frames; frame += framesPerVector)
        {
            Floats phase;
            std::memcpy (&phase, &before[(size_t) frame], sizeof (phase));
            Double sine, cosine;
            lanes::SinCos (lanes::Widen (phase), sine, cosine);
            const Floats offsets = (1.0f + lanes::Narrow (EvenOdd (cosine, sine))) * depth;
            std::memcpy (&chorus.offsets[(size_t) frame], &offsets, sizeof (offsets));
        }
        chorus.next = 0;
        chorus.rate = rate;
        chorus.depth = depth;
        chorus.tapsRead = lines != nullptr && readTapsAhead && ReadTaps (chorus, *lines);
    }

    /** The designs of `width` frames from `first` on, into the sweep's lanes. */
    template <typename Floats>
    HALVEX_LANE_INLINE void KeepLanes (EqSweep::DesignLanes& lanes, const PeakingLanes<Floats>& d, size_t first) noexcept
    {
        const auto keep = [first] (std::array<float, frames>& to, Floats v) { std::memcpy (&to[first], &v, sizeof (v)); };
        keep (lanes.frequency, d.frequency);
        keep (lanes.b0, d.b0);
        keep (lanes.b1, d.b1);
        keep (lanes.b2, d.b2);
        keep (lanes.a0, d.a0);
        keep (lanes.a1, d.a1);
        keep (lanes.a2, d.a2);
        keep (lanes.feedforward0, d.feedforward0);
        keep (lanes.feedforward1, d.feedforward1);
        keep (lanes.feedforward2, d.feedforward2);
        keep (lanes.feedback1, d.feedback1);
        keep (lanes.feedback2, d.feedback2);
    }

    /** Each lane twice: one frame's value for both of its lanes. */
    HALVEX_LANE_INLINE void Twice (lanes::Float2 v, juce::StereoFrame* pairs) noexcept
    {
        pairs[0] = __builtin_shufflevector (v, v, 0, 0);
        pairs[1] = __builtin_shufflevector (v, v, 1, 1);
    }

    HALVEX_LANE_INLINE void Twice (lanes::Float4 v, juce::StereoFrame* pairs) noexcept
    {
        const lanes::Float4 twice[2] { __builtin_shufflevector (v, v, 0, 0, 1, 1), __builtin_shufflevector (v, v, 2, 2, 3, 3) };
        std::memcpy (pairs, twice, sizeof (twice));
    }

    /** The quotients of `width` frames from `first` on, ready for the equaliser's two lanes. */
    template <typename Floats>
    HALVEX_LANE_INLINE void KeepQuotients (std::array<EqSweep::Quotients, frames>& quotients, const PeakingLanes<Floats>& d,
                                           size_t first) noexcept
    {
        constexpr size_t width = sizeof (Floats) / sizeof (float);
        juce::StereoFrame pairs[5][width];
        Twice (d.feedforward0, pairs[0]);
        Twice (d.feedforward1, pairs[1]);
        Twice (d.feedforward2, pairs[2]);
        Twice (d.feedback1, pairs[3]);
        Twice (d.feedback2, pairs[4]);
        for (size_t lane = 0; lane < width; ++lane)
            quotients[first + lane] = { pairs[0][lane], pairs[1][lane], pairs[2][lane], pairs[3][lane], pairs[4][lane] };
    }

    template <typename Double>
    HALVEX_LANE_INLINE void ComputeEqSweepWith (EqSweep& sweep, const std::array<float, 3>& start, const EqSweep::Settings& s) noexcept
    {
        using Floats = typename LanesOf<Double>::Float;
        constexpr int width = (int) (sizeof (Floats) / sizeof (float));

        const lanes::Float4 step = SweepStep (s.increment);
        lanes::Float4 phases { start[0], start[1], start[2], 0.0f };
        for (int frame = 0; frame < frames; ++frame)
        {
            phases = WrapOscillatorPhases (phases + step);
            std::memcpy (sweep.phasesAfter[(size_t) frame].data(), &phases, sizeof (phases));
        }

        // Each step goes over all the frames before the next starts: within a frame every step
        // waits on the one before, and the frames side by side keep the processor busy.
        constexpr size_t groups = (size_t) (frames / width);
        std::array<Floats, groups> frequencies;
        for (size_t group = 0; group < groups; ++group)
        {
            // The three waves of `width` frames, summed in the order of the oscillators.
            const size_t first = group * (size_t) width;
            Floats sum {};
            for (size_t oscillator = 0; oscillator < 3; ++oscillator)
            {
                Floats phase;
                for (int lane = 0; lane < width; ++lane)
                    phase[lane] = sweep.phasesAfter[first + (size_t) lane][oscillator];
                Double sine, cosine;
                lanes::SinCos (lanes::Widen (phase), sine, cosine);
                sum = oscillator == 0 ? lanes::Narrow (sine) : sum + lanes::Narrow (sine);
            }
            frequencies[group] = lanes::Clamp ((s.depth * sum * 1.25f + 1.0f) * s.centreFrequency, 40.0f, 18000.0f);
        }

        std::array<PeakingLanes<Floats>, groups> designs;
        for (size_t group = 0; group < groups; ++group)
            DesignAngle<Double> (designs[group], frequencies[group], s.rate);

        for (auto& design : designs)
            DesignBandwidth<Double> (design);

        for (size_t group = 0; group < groups; ++group)
        {
            auto& designed = designs[group];
            DesignCoefficients (designed, s.amplitude);
            const size_t first = group * (size_t) width;
            KeepLanes (sweep.designLanes, designed, first);
            KeepQuotients (sweep.quotients, designed, first);
        }
        sweep.designsValid = s.gainDb > 0.02f || s.gainDb < -0.02f;
        sweep.next = 0;
        sweep.settings = s;
    }

#if HALVEX_WIDE_LANES
    // The same kernels four lanes wide, for processors with AVX2 (no fused multiply-add: it is
    // not enabled here, and our sources forbid contraction anyway).
    __attribute__ ((target ("avx2"))) void ComputeChorusWide (Chorus& chorus, juce::StereoFrame phases, float rate,
                                                             float depth, const ring::Lines* lines) noexcept
    {
        ComputeChorusWith<lanes::Double4> (chorus, phases, rate, depth, lines);
    }

    __attribute__ ((target ("avx2"))) void ComputeEqSweepWide (EqSweep& sweep, const std::array<float, 3>& phases,
                                                              const EqSweep::Settings& settings) noexcept
    {
        ComputeEqSweepWith<lanes::Double4> (sweep, phases, settings);
    }

    bool ProcessorHasAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }

    bool useWideLanes = ProcessorHasAvx2();
#endif
} // namespace

bool WideLanesAvailable() noexcept
{
#if HALVEX_WIDE_LANES
    return ProcessorHasAvx2();
#else
    return false;
#endif
}

void UseWideLanes (bool use) noexcept
{
#if HALVEX_WIDE_LANES
    useWideLanes = use && ProcessorHasAvx2();
#else
    juce::ignoreUnused (use);
#endif
}

bool WideLanesInUse() noexcept
{
#if HALVEX_WIDE_LANES
    return useWideLanes;
#else
    return false;
#endif
}

void ReadTapsAhead (bool read) noexcept
{
    readTapsAhead = read;
}

void ComputeChorus (Chorus& chorus, juce::StereoFrame phases, float rate, float depth, const ring::Lines* lines) noexcept
{
#if HALVEX_WIDE_LANES
    if (useWideLanes)
        return ComputeChorusWide (chorus, phases, rate, depth, lines);
#endif
    ComputeChorusWith<lanes::Double2> (chorus, phases, rate, depth, lines);
}

void ComputeEqSweep (EqSweep& sweep, const std::array<float, 3>& phases, const EqSweep::Settings& settings) noexcept
{
#if HALVEX_WIDE_LANES
    if (useWideLanes)
        return ComputeEqSweepWide (sweep, phases, settings);
#endif
    ComputeEqSweepWith<lanes::Double2> (sweep, phases, settings);
}

juce::StereoFrame ChorusPhasesAfter (juce::StereoFrame phases, float rate, int numFrames) noexcept
{
    const juce::StereoFrame step = ChorusStep (rate);
    for (int frame = 0; frame < numFrames; ++frame)
        phases = WrapOscillatorPhases (phases + step);
    return phases;
}

std::array<float, 3> SweepPhasesAfter (const std::array<float, 3>& start, float increment, int numFrames) noexcept
{
    const lanes::Float4 step = SweepStep (increment);
    lanes::Float4 phases { start[0], start[1], start[2], 0.0f };
    for (int frame = 0; frame < numFrames; ++frame)
        phases = WrapOscillatorPhases (phases + step);
    return { phases[0], phases[1], phases[2] };
}
} // namespace ahead
