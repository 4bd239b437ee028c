#include "ModulationAhead.h"

#include <cstring>

namespace ahead
{
namespace
{
    using lanes::detail::LanesOf;

    /** The even lanes of `even` and the odd lanes of `odd`. */
    inline lanes::Double2 EvenOdd (lanes::Double2 even, lanes::Double2 odd) noexcept
    {
        return __builtin_shufflevector (even, odd, 0, 3);
    }

    template <typename Double>
    void ComputeChorusWith (Chorus& chorus, juce::StereoFrame phases, float rate, float depth) noexcept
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
    void ComputeEqSweepWith (EqSweep& sweep, const std::array<float, 3>& start, const EqSweep::Settings& s) noexcept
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

        const bool valid = s.gainDb > 0.02f || s.gainDb < -0.02f;
        for (int first = 0; first < frames; first += width)
        {
            // The three waves of `width` frames, summed in the order of the oscillators.
            Floats sum {};
            for (size_t oscillator = 0; oscillator < 3; ++oscillator)
            {
                Floats phase;
                for (int lane = 0; lane < width; ++lane)
                    phase[lane] = sweep.phasesAfter[(size_t) (first + lane)][oscillator];
                Double sine, cosine;
                lanes::SinCos (lanes::Widen (phase), sine, cosine);
                sum = oscillator == 0 ? lanes::Narrow (sine) : sum + lanes::Narrow (sine);
            }

            const Floats frequency = lanes::Clamp ((s.depth * sum * 1.25f + 1.0f) * s.centreFrequency, 40.0f, 18000.0f);
            const auto designed = DesignPeakingLanes<Double> (frequency, s.rate, s.amplitude);
            for (int lane = 0; lane < width; ++lane)
            {
                PeakingDesign& design = sweep.designs[(size_t) (first + lane)];
                design.designValid = valid;
                design.cachedRate = s.rate;
                design.cachedGain = s.gainDb;
                design.cachedBandwidth = 4.0f;
                TakeLane (design, designed, lane);
            }
        }
        sweep.next = 0;
    }
} // namespace

void ComputeChorus (Chorus& chorus, juce::StereoFrame phases, float rate, float depth) noexcept
{
    ComputeChorusWith<lanes::Double2> (chorus, phases, rate, depth);
}

void ComputeEqSweep (EqSweep& sweep, const std::array<float, 3>& phases, const EqSweep::Settings& settings) noexcept
{
    ComputeEqSweepWith<lanes::Double2> (sweep, phases, settings);
}
} // namespace ahead
