#include "ModulationAhead.h"

#include <cstring>

// Four doubles fill one register only in the functions built for AVX below, and the warning is
// about passing them elsewhere; every kernel here is inlined into one of those or a plain one.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace ahead
{
namespace
{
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

    template <typename Double>
    HALVEX_LANE_INLINE void ComputeChorusWith (Chorus& chorus, juce::StereoFrame phases, float rate, float depth) noexcept
    {
        using Floats = typename LanesOf<Double>::Float;
        constexpr int framesPerVector = (int) (sizeof (Floats) / sizeof (juce::StereoFrame));

        // A frame reads the lines where its phases stood before it advanced them.
        std::array<juce::StereoFrame, frames> before;
        const juce::StereoFrame step { rate, 0.973f * rate };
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
    }

    template <typename Double>
    HALVEX_LANE_INLINE void ComputeEqSweepWith (EqSweep& sweep, const std::array<float, 3>& start, const EqSweep::Settings& s) noexcept
    {
        using Floats = typename LanesOf<Double>::Float;
        constexpr int width = (int) (sizeof (Floats) / sizeof (float));

        // Three unrelated speeds, so the sum wanders without an audible period.
        const lanes::Float4 step { 3.42f * s.increment, 4.0f * s.increment, 4.73f * s.increment, 0.0f };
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

        const bool valid = s.gainDb > 0.02f || s.gainDb < -0.02f;
        for (size_t group = 0; group < groups; ++group)
        {
            auto& designed = designs[group];
            DesignCoefficients (designed, s.amplitude);
            for (int lane = 0; lane < width; ++lane)
            {
                PeakingDesign& design = sweep.designs[group * (size_t) width + (size_t) lane];
                design.designValid = valid;
                design.cachedRate = s.rate;
                design.cachedGain = s.gainDb;
                design.cachedBandwidth = 4.0f;
                TakeLane (design, designed, lane);
            }
        }
        sweep.next = 0;
    }

#if HALVEX_WIDE_LANES
    // The same kernels four lanes wide, for processors with AVX2 (no fused multiply-add: it is
    // not enabled here, and our sources forbid contraction anyway).
    __attribute__ ((target ("avx2"))) void ComputeChorusWide (Chorus& chorus, juce::StereoFrame phases, float rate,
                                                             float depth) noexcept
    {
        ComputeChorusWith<lanes::Double4> (chorus, phases, rate, depth);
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

void ComputeChorus (Chorus& chorus, juce::StereoFrame phases, float rate, float depth) noexcept
{
#if HALVEX_WIDE_LANES
    if (useWideLanes)
        return ComputeChorusWide (chorus, phases, rate, depth);
#endif
    ComputeChorusWith<lanes::Double2> (chorus, phases, rate, depth);
}

void ComputeEqSweep (EqSweep& sweep, const std::array<float, 3>& phases, const EqSweep::Settings& settings) noexcept
{
#if HALVEX_WIDE_LANES
    if (useWideLanes)
        return ComputeEqSweepWide (sweep, phases, settings);
#endif
    ComputeEqSweepWith<lanes::Double2> (sweep, phases, settings);
}
} // namespace ahead
