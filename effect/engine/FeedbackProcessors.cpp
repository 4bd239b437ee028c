#include "FeedbackProcessors.h"

#include <juce_core/juce_core.h>

float PeakingAmplitude (PeakingEqualiser& eq, float gainDb) noexcept
{
    if (! juce::exactlyEqual (gainDb, eq.amplitudeGain))
    {
        eq.amplitudeGain = gainDb;
        eq.amplitude = std::pow (10.0f, gainDb / 40.0f);
    }
    return eq.amplitude;
}

void DesignPeakingEq (PeakingEqualiser& eq, float rate, float gainDb, float frequency) noexcept
{
    constexpr float bandwidthOctaves = 4.0f;
    PeakingDesign& design = eq.design;

    // The design's own limit, applied before the comparison as the design would apply it.
    frequency = juce::jmin (frequency, 0.45f * rate);

    if (design.designValid && juce::exactlyEqual (rate, design.cachedRate)
        && juce::exactlyEqual (frequency, design.cachedFrequency) && juce::exactlyEqual (gainDb, design.cachedGain)
        && juce::exactlyEqual (design.cachedBandwidth, bandwidthOctaves))
        return;

    design.designValid = gainDb > 0.02f || gainDb < -0.02f;
    design.cachedRate = rate;
    design.cachedGain = gainDb;
    design.cachedBandwidth = bandwidthOctaves;

    // The sweep designs frames in pairs; here the pair is one frequency twice.
    const auto lanes = DesignPeakingLanes<lanes::Double2> (lanes::Float2 { frequency, frequency }, rate,
                                                           PeakingAmplitude (eq, gainDb));
    TakeLane (design, lanes, 0);
}
