#include "DelayEngine.h"

#include <cstring>

namespace
{
/** A choice's rule (nearest position, halves away from zero). */
short ChoiceIndex (float v, int positions) noexcept
{
    return (short) std::lround ((float) (positions - 1) * v);
}

/** A delay-time knob as 1 to 16 (its display range), and that time rounded for whole sixteenths. */
void ReadDelayTime (float v, float& time, int& wholeTime) noexcept
{
    time = knob_law::shortestTime + (knob_law::longestTime - knob_law::shortestTime) * v;
    wholeTime = (int) std::lround (time);
}
} // namespace

ControlValues DeriveControlValues (const EngineControls& knobs, double fs) noexcept
{
    ControlValues v;
    v.chorusAmount = knobs.chorus;
    v.compThreshold = std::pow (10.0f, -80.0f * knobs.comp / 40.0f);

    v.unitsIndex = ChoiceIndex (knobs.units, knob_law::unitsPositions);
    v.modeIndex = ChoiceIndex (knobs.mode, knob_law::modePositions);

    v.inputGain = (float) ((double) knobs.input * knobs.input * knobs.input * 3.162277936935425);
    v.stereoWidth = knobs.stereo;
    v.wetGain = std::sqrt (knobs.mix);
    v.dryGain = std::sqrt (1.0f - knobs.mix);
    v.eqBoost = 6.0f * knobs.eqBoost - 3.0f;
    v.eqFrequency = std::exp (EqCentreExponent (knobs.eqFreq));
    v.feedbackGain = 1.1f * knobs.feedback;
    v.lfoAmount = knobs.lfoAmnt;
    v.lfoIncrement = (float) ((double) std::exp (SweepSpeedExponent (knobs.lfoSped)) / fs);

    // "Link A-B" ties line B to the A knob.
    ReadDelayTime (knobs.timeA, v.timeA, v.wholeTimeA);
    ReadDelayTime (v.modeIndex != 0 ? knobs.timeB : knobs.timeA, v.timeB, v.wholeTimeB);
    return v;
}

void DelayEngine::Update (const EngineControls& knobs) noexcept
{
    atRest = false; // the run after an update looks again
    const double fs = blockRate;
    feedback.SlewAndDesignToneFilters ((float) fs, knobs.hpFreq, knobs.lpFreq);

    // A slewing tone knob brings us here every frame. When nothing else has moved since the last
    // full update, the rest would come out exactly as it stands (a sweeping equaliser redesigns
    // itself before its next use anyway), so it is skipped.
    EngineControls others = knobs;
    others.hpFreq = others.lpFreq = 0.0f;
    static_assert (sizeof (EngineControls) == 16 * sizeof (float), "compared byte for byte");
    if (juce::exactlyEqual (fs, lastKnobsRate) && std::memcmp (&others, &lastKnobs, sizeof (others)) == 0)
        return;
    lastKnobs = others;
    lastKnobsRate = fs;

    values = DeriveControlValues (knobs, fs);
    feedback.Update (values, fs);
    timing.Retarget();

    // The chorus's depth follows its knob. What its oscillators computed ahead stands while the
    // values it was computed from do.
    DeriveBlockRateValues();
    if (! chorusAhead.ComputedFor (chorusRate, chorusDepth))
        chorusAhead.Discard();
}

//==============================================================================
DelayEngine::DelayEngine()
{
    feedback.SetRate (blockRate);
    DeriveBlockRateValues();
}

// What follows from the rate is worked out when it changes; the chorus's depth also when its
// knob does (Update).
void DelayEngine::Prepare (double rate) noexcept
{
    if (juce::exactlyEqual (rate, blockRate))
        return;

    chorusAhead.Discard();
    atRest = false; // the compressor recovers at the new rate
    feedback.SetRate (rate);
    blockRate = rate;
    DeriveBlockRateValues();
}

void DelayEngine::SetTempo (const HostTempo& tempo) noexcept
{
    timing.BeginBlock (tempo, blockRate);
}

void DelayEngine::DeriveBlockRateValues() noexcept
{
    chorusDepth = (float) ((double) (values.chorusAmount * 0.01f) * blockRate);
    chorusRate = (float) ((44100.0 / blockRate) * (double) (std::pow (2.0f, 10.0f * chorusSpeed) * 0.0000018f));
}

//==============================================================================
// A position holds until the host gives the next one: LV2 hosts send one only when the transport
// changes, and some hosts skip a block's now and then. A tempo that would make the bar infinite or
// negative counts as 120 BPM, and a numerator below 1 as 4 beats.
void DelayTiming::BeginBlock (const HostTempo& tempo, double fs) noexcept
{
    if (tempo.hasBpm)
    {
        const auto beatsPerSecond = (float) (tempo.bpm / 60.0);
        const bool usable = beatsPerSecond > 0.0f && std::isfinite (beatsPerSecond);
        hostMetre.beatsPerSecond = usable ? beatsPerSecond : 2.0f;
    }
    if (tempo.hasNumerator)
        hostMetre.beatsPerBar = tempo.numerator >= 1 ? tempo.numerator : 4;

    frame.samplesPerBar = (float) ((double) hostMetre.beatsPerBar * (fs / (double) hostMetre.beatsPerSecond));
    targetsStale = true;
}

juce::StereoFrame DelayTiming::TargetsFor (const ControlValues& v, double fs) const noexcept
{
    const float samplesPerBar = frame.samplesPerBar;
    switch (v.unitsIndex)
    {
        case 0: // 16ths: whole sixteenths of a bar
            return juce::StereoFrame { samplesPerBar * (float) v.wholeTimeA * 0.0625f, samplesPerBar * (float) v.wholeTimeB * 0.0625f };
        case 1: // 16ths/10: tenths of a sixteenth
            return juce::StereoFrame { samplesPerBar * v.timeA / 160.0f, samplesPerBar * v.timeB / 160.0f };
        case 2: // Sec
            return juce::StereoFrame { (float) (fs * v.timeA), (float) (fs * v.timeB) };
        case 3: // Msec
            return juce::StereoFrame { (float) (fs * v.timeA / 1000.0), (float) (fs * v.timeB / 1000.0) };
        default: // the unnamed positions keep whatever was set before
            return targets;
    }
}
