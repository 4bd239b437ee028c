#pragma once

#include "HalvexDelayAudioProcessor.h"

// The feedback path's work in every frame; its designs at each update are in FeedbackPath.cpp.
// Inline, so that the frame compiles as one piece.

inline juce::StereoFrame HalvexDelayAudioProcessor::ProcessFeedbackPath (juce::StereoFrame echoes) noexcept
{
    if (compThreshold < 0.99f)
        echoes = Compress (echoes, compSidechainFilter, compGain, compThreshold, compRecovery);

    echoes = toneHighpass.Process (toneLowpass.Process (echoes));

    if (lfoAmount > 0.0f)
        SweepEqualiser();

    if ((eqBoost < -0.1f || eqBoost > 0.1f) && peakingEq.design.designValid)
        echoes = peakingEq.Process (echoes);

    // While a filter knob still slews, the next frame needs fresh coefficients. Only an update
    // moves the slew, so the update decided whether it goes on.
    if (filtersGliding)
        controlUpdatePending.store (true, std::memory_order_relaxed);

    return echoes;
}

// Every frame of the sweep has its own design of the equaliser, made ahead with the frames
// around it (ModulationAhead.h).
inline void HalvexDelayAudioProcessor::SweepEqualiser() noexcept
{
    if (eqSweepAhead.Exhausted())
        ahead::ComputeEqSweep (eqSweepAhead, eqLfoPhases, EqSweepSettings());

    const auto frame = (size_t) eqSweepAhead.next++;
    peakingEq.design = eqSweepAhead.designs[frame];
    std::copy_n (eqSweepAhead.phasesAfter[frame].begin(), eqLfoPhases.size(), eqLfoPhases.begin());
}

inline ahead::EqSweep::Settings HalvexDelayAudioProcessor::EqSweepSettings() noexcept
{
    const float gainDb = 5.0f * eqBoost;
    return { lfoIncrement, lfoAmount, eqFrequency, (float) blockRate, gainDb, PeakingAmplitude (peakingEq, gainDb) };
}
