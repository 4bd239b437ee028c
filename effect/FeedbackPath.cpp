#include "HalvexDelayAudioProcessor.h"

using juce::StereoFrame;

// The filter knobs are read through their slew, so a turned knob sweeps the filter.
void HalvexDelayAudioProcessor::SlewAndDesignToneFilters (float fs) noexcept
{
    const float highpass = params.hpFreq->GetSmoothed();
    DesignHighpass (toneHighpass, fs, toneAngularFactor * std::exp (4.6051702f * highpass + 2.9957323f));

    const float lowpass = params.lpFreq->GetSmoothed();
    DesignLowpass (toneLowpass, fs, std::exp (4.6051698f * lowpass + 5.2983174f));
}

StereoFrame HalvexDelayAudioProcessor::ProcessFeedbackPath (StereoFrame echoes, double fs) noexcept
{
    if (compThreshold < 0.99f)
        echoes = Compress (echoes, compSidechainFilter, compGain, compThreshold, (float) (10.0 / fs));

    echoes = toneHighpass.Process (toneLowpass.Process (echoes));

    if (lfoAmount > 0.0f)
        DesignPeakingEq (peakingEq, (float) fs, 5.0f * eqBoost,
                         SweepEqFrequency (eqLfoPhases, lfoIncrement, lfoAmount, eqFrequency));

    if ((eqBoost < -0.1f || eqBoost > 0.1f) && peakingEq.designValid)
        echoes = peakingEq.Process (echoes);

    // While a filter knob still slews, the next frame needs fresh coefficients. Only an update
    // moves the slew, so the update decided whether it goes on.
    if (filtersGliding)
        controlUpdatePending.store (true, std::memory_order_relaxed);

    return echoes;
}
