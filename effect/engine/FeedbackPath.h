#pragma once

#include "ControlValues.h"
#include "ModulationAhead.h"

#include "../../base/ValueFollower.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

/** What the echoes go through on their way back into the lines: re-integration, the compressor,
    the tone filters (whose knobs slew, so that a turned knob sweeps them) and the equaliser with
    its sweep. Its designs at each update are in FeedbackPath.cpp; its work on a run of frames
    below, inline, so that the run compiles as one piece. */
class FeedbackPath
{
public:
    /** The tone knobs, read through their slews, and the filters designed for where they stand;
        at every update. */
    void SlewAndDesignToneFilters (float fs, float highpassKnob, float lowpassKnob) noexcept;

    /** The next update designs the tone filters again, wherever their knobs stand. */
    void ForgetToneDesigns() noexcept { toneDesignedFor = {}; }

    /** The rest of the designs, when the other controls moved. */
    void Update (const ControlValues& values, double fs) noexcept;

    /** A new processing rate. */
    void SetRate (double fs) noexcept;

    /** While a tone knob slews: the designs of up to `numFrames` frames, all before the run; returns
        the frames of the run, which ends where neither knob glides any more. */
    int SlewToneFilters (ToneDesigns& designs, int numFrames, float fs) noexcept;

    /** The taps of a run, in place; `tone`: the tone filters' design for every frame while a knob
        slews, else null. */
    inline void Process (juce::StereoFrame* echoes, int numFrames, const ToneDesigns* tone) noexcept;

    /** A tone knob still slews toward its value: the next frame needs an update before it. */
    bool Gliding() const noexcept { return filtersGliding; }

    /** Every state holds zeros and the compressor has recovered as far as it goes: silent taps
        leave everything as it is and come out silent. */
    bool AtRest() const noexcept;

    /** What `numFrames` frames of silent taps change: the sweep's phases move on, exactly as the
        frames would move them. */
    void PassSilence (int numFrames) noexcept;

    // Read by the engine's view only.
    juce::StereoFrame integratorState {};
    OnePoleLowpass toneLowpass;
    OnePoleHighpass toneHighpass;
    OnePoleHighpass compSidechainFilter;
    PeakingEqualiser peakingEq;
    juce::StereoFrame compGain {};
    std::array<float, 3> eqLfoPhases {};
    juce::ValueFollower highpassSlew, lowpassSlew; // the tone knobs, as the filters read them
    float leakCoefficient = 1.0f;

private:
    void DesignToneHighpass (float fs, float knob) noexcept;
    void DesignToneLowpass (float fs, float knob) noexcept;
    template <typename DesignOf>
    void RunChain (juce::StereoFrame* echoes, int numFrames, bool equalise, DesignOf designOf, const ToneDesigns* tone,
                   int firstFrame) noexcept;
    template <bool compress, bool equalise, bool lowpassSlewing, bool highpassSlewing, typename DesignOf>
    void RunChainWith (juce::StereoFrame* echoes, int numFrames, DesignOf designOf, const ToneDesigns* tone, int firstFrame) noexcept;
    ahead::EqSweep::Settings EqSweepSettings() noexcept;

    double blockRate = 96000.0;
    float compThreshold = 1.0f;
    float compRecovery = 0.0f; // per frame: 10 / fs
    float eqBoost = 0.0f;
    float eqFrequency = 0.0f;
    float lfoAmount = 0.0f;
    float lfoIncrement = 0.0f;
    bool filtersGliding = false; // a tone knob is still slewing toward its value

    struct ToneDesignedFor // the rate and the knobs the tone filters' designs were made for; none yet
    {
        static constexpr float none = std::numeric_limits<float>::quiet_NaN(); // equal to nothing
        float rate = none, highpass = none, lowpass = none;
    };
    ToneDesignedFor toneDesignedFor;
    ahead::EqSweep eqSweepAhead;
};

namespace feedback_path
{
/** The lines hold differences; summing them with a slight leak gives back the (inverted) signal
    and lets any offset die away. */
inline juce::StereoFrame Reintegrate (juce::StereoFrame taps, juce::StereoFrame& sum, float leak) noexcept
{
    const juce::StereoFrame total = sum + taps;
    sum = total * leak;
    return lanes::Clamp (total, -20.0f, 20.0f);
}

/** The stages that hand their history from frame to frame, copied out of the engine for a run
    (FeedbackPath::RunChainWith): in a local record the history stays in registers (the frames may
    alias the engine's own). */
struct Chain
{
    juce::StereoFrame integrator;
    float leak;
    OnePoleHighpass sidechain;
    juce::StereoFrame compGain;
    float threshold, recovery;
    OnePoleLowpass lowpass;
    OnePoleHighpass highpass;
    PeakingEqualiser eq;

    /** The frames one by one through every stage: each stage's chain of dependent steps then
        overlaps the others'. Each choice of the optional stages, and of the tone filters with a
        design for every frame, has its own loop, with nothing in it to skip. */
    template <bool compress, bool equalise, bool lowpassSlewing, bool highpassSlewing, typename DesignOf>
    __attribute__ ((always_inline)) void Run (juce::StereoFrame* echoes, int numFrames, DesignOf designOf, const ToneDesigns* tone,
                                              int firstFrame) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            juce::StereoFrame x = Reintegrate (echoes[i], integrator, leak);
            if constexpr (compress)
                x = Compress (x, sidechain, compGain, threshold, recovery);
            if constexpr (lowpassSlewing || highpassSlewing)
                tone->ApplyTo<lowpassSlewing, highpassSlewing> (firstFrame + i, lowpass, highpass);
            x = highpass.Process (lowpass.Process (x));
            if constexpr (equalise)
                x = eq.Process (x, designOf (i));
            echoes[i] = x;
        }
    }
};

/** The equaliser's design for each frame of a run: one for them all, or one each in a sweep. */
struct OneDesign
{
    PeakingDesign design;
    const PeakingDesign& operator() (int) const noexcept { return design; }
};

struct SweptDesigns
{
    const ahead::EqSweep::Quotients* quotients;
    const ahead::EqSweep::Quotients& operator() (int frame) const noexcept { return quotients[frame]; }
};

/** Calls `run` with every flag as a std::bool_constant: one loop compiled for each choice. */
template <typename Run>
void WithConstants (Run&& run)
{
    run();
}

template <typename Run, typename... Flags>
void WithConstants (Run&& run, bool flag, Flags... rest)
{
    if (flag)
        WithConstants ([&run] (auto... chosen) { run (std::true_type {}, chosen...); }, rest...);
    else
        WithConstants ([&run] (auto... chosen) { run (std::false_type {}, chosen...); }, rest...);
}
} // namespace feedback_path

// The taps, re-integrated, through the compressor, the tone filters and the equaliser. Every
// frame of the sweep has its own design of the equaliser, made ahead with the frames around it
// (ModulationAhead.h); the sweep moves on whether the equaliser is heard or not.
inline void FeedbackPath::Process (juce::StereoFrame* echoes, int numFrames, const ToneDesigns* tone) noexcept
{
    const bool boosting = eqBoost < -0.1f || eqBoost > 0.1f;
    if (! (lfoAmount > 0.0f))
    {
        RunChain (echoes, numFrames, boosting && peakingEq.design.designValid, feedback_path::OneDesign { peakingEq.design },
                          tone, 0);
    }

    for (int done = 0; lfoAmount > 0.0f && done < numFrames;)
    {
        if (eqSweepAhead.Exhausted())
            ahead::ComputeEqSweep (eqSweepAhead, eqLfoPhases, EqSweepSettings());

        const int first = eqSweepAhead.next;
        const int count = std::min (ahead::frames - first, numFrames - done);
        eqSweepAhead.next += count;
        const auto& phases = eqSweepAhead.phasesAfter[(size_t) (first + count - 1)];
        std::copy_n (phases.begin(), eqLfoPhases.size(), eqLfoPhases.begin());

        RunChain (echoes + done, count, boosting && eqSweepAhead.designsValid,
                          feedback_path::SweptDesigns { &eqSweepAhead.quotients[(size_t) first] }, tone, done);
        peakingEq.design = eqSweepAhead.Design (first + count - 1);
        done += count;
    }
}

template <typename DesignOf>
void FeedbackPath::RunChain (juce::StereoFrame* echoes, int numFrames, bool equalise,
                                                  DesignOf designOf, const ToneDesigns* tone, int firstFrame) noexcept
{
    feedback_path::WithConstants ([&] (auto compressing, auto equalising, auto lowpassSlewing, auto highpassSlewing)
                                  { RunChainWith<compressing, equalising, lowpassSlewing, highpassSlewing> (echoes, numFrames, designOf,
                                                                                                           tone, firstFrame); },
                                  compThreshold < 0.99f, equalise, tone != nullptr && tone->lowpassSlews,
                                  tone != nullptr && tone->highpassSlews);
}

// The chain's history in a local for the run, and back.
template <bool compress, bool equalise, bool lowpassSlewing, bool highpassSlewing, typename DesignOf>
__attribute__ ((noinline)) void FeedbackPath::RunChainWith (juce::StereoFrame* echoes, int numFrames, DesignOf designOf,
                                                            const ToneDesigns* tone, int firstFrame) noexcept
{
    feedback_path::Chain chain { integratorState, leakCoefficient, compSidechainFilter, compGain, compThreshold,
                                 compRecovery, toneLowpass, toneHighpass, peakingEq };
    chain.Run<compress, equalise, lowpassSlewing, highpassSlewing> (echoes, numFrames, designOf, tone, firstFrame);

    integratorState = chain.integrator;
    compSidechainFilter = chain.sidechain;
    compGain = chain.compGain;
    toneLowpass = chain.lowpass;
    toneHighpass = chain.highpass;
    peakingEq = chain.eq;
}

inline ahead::EqSweep::Settings FeedbackPath::EqSweepSettings() noexcept
{
    const float gainDb = 5.0f * eqBoost;
    return { lfoIncrement, lfoAmount, eqFrequency, (float) blockRate, gainDb, PeakingAmplitude (peakingEq, gainDb) };
}
