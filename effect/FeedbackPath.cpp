#include "HalvexDelayAudioProcessor.h"

// The filter knobs are read through their slew, so a turned knob sweeps the filter.
void HalvexDelayAudioProcessor::SlewAndDesignToneFilters (float fs) noexcept
{
    const float highpass = params.hpFreq->GetSmoothed();
    DesignHighpass (toneHighpass, fs, toneAngularFactor * std::exp (4.6051702f * highpass + 2.9957323f));

    const float lowpass = params.lpFreq->GetSmoothed();
    DesignLowpass (toneLowpass, fs, std::exp (4.6051698f * lowpass + 5.2983174f));
}
