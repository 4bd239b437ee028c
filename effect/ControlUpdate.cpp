#include "FeedbackPath.h"

#include <cstring>

namespace
{
using Parameter = juce::AudioParameterFloatTolvane;

/** The parameter's choice rule (nearest position, halves away from zero) applied to the value
    this update read, so that every control value comes from one reading of each knob. */
juce::int16 ChoiceIndex (const Parameter& parameter, float v) noexcept
{
    jassert (parameter.translation == Parameter::Choice && parameter.numSteps >= 2);
    return (juce::int16) std::lround ((float) (parameter.numSteps - 1) * v);
}

/** A delay-time knob as 1 to 16 (its display range), and that time rounded for whole sixteenths. */
void ReadDelayTime (const Parameter& parameter, float v, float& time, int& wholeTime) noexcept
{
    time = parameter.displayMin + (parameter.displayMax - parameter.displayMin) * v;
    wholeTime = (int) std::lround (time);
}
} // namespace

// Hosts report 0 or nonsense before they start; the last plausible rate stands in.
double HalvexDelayAudioProcessor::ProcessingRate() noexcept
{
    double sampleRate = getSampleRate();
    if (sampleRate > 999.0 && sampleRate < 10000000001.0)
        lastValidSampleRate = sampleRate;
    else
        sampleRate = lastValidSampleRate;

    return (double) oversamplingFactor * sampleRate;
}

HalvexDelayAudioProcessor::ControlInputs HalvexDelayAudioProcessor::ReadControlInputs (double fs) const noexcept
{
    const auto& p = params;
    return { fs,
             p.input->get(),   p.stereo->get(), p.mix->get(),     p.feedback->get(), p.timeA->get(),
             p.timeB->get(),   p.mode->get(),   p.units->get(),   p.eqBoost->get(),  p.eqFreq->get(),
             p.lfoAmnt->get(), p.lfoSped->get(), p.chorus->get(), p.comp->get() };
}

void HalvexDelayAudioProcessor::UpdateControls()
{
    const double fs = ProcessingRate();
    const float fsFloat = (float) fs;

    SlewAndDesignToneFilters (fsFloat);

    leakCoefficient = (float) (1.0 + 1.0 / (fs / -100.0));

    // The filter knobs slew 3 units per second when updated every frame.
    params.hpFreq->follower.step = 3.0f / fsFloat;
    params.lpFreq->follower.step = 3.0f / fsFloat;
    delayFollowerA.step = delayFollowerStep;
    delayFollowerB.step = delayFollowerStep;

    // A slewing filter knob brings us here every frame. When nothing else has moved since the
    // last full update, the rest would come out exactly as it stands (a sweeping equaliser
    // redesigns itself before its next use anyway), so it is skipped.
    const ControlInputs knobs = ReadControlInputs (fs);
    static_assert (sizeof (ControlInputs) == sizeof (double) + 14 * sizeof (float), "compared byte for byte");
    if (std::memcmp (&knobs, &lastControlInputs, sizeof (knobs)) == 0)
        return;
    lastControlInputs = knobs;

    chorusAmount = knobs.chorus;
    compThreshold = std::pow (10.0f, -80.0f * knobs.comp / 40.0f);

    unitsIndex = ChoiceIndex (*params.units, knobs.units);
    modeIndex = ChoiceIndex (*params.mode, knobs.mode);

    inputGain = (float) ((double) knobs.input * knobs.input * knobs.input * 3.162277936935425);
    stereoWidth = knobs.stereo;
    wetGain = std::sqrt (knobs.mix);
    dryGain = std::sqrt (1.0f - knobs.mix);
    eqBoost = 6.0f * knobs.eqBoost - 3.0f;
    eqFrequency = std::exp (EqCentreExponent (knobs.eqFreq));
    feedbackGain = 1.1f * knobs.feedback;
    lfoAmount = knobs.lfoAmnt;
    lfoIncrement = (float) ((double) std::exp (SweepSpeedExponent (knobs.lfoSped)) / fs);

    // "Link A-B" ties line B to the A knob.
    ReadDelayTime (*params.timeA, knobs.timeA, timeA, wholeTimeA);
    if (modeIndex != 0)
        ReadDelayTime (*params.timeB, knobs.timeB, timeB, wholeTimeB);
    else
        ReadDelayTime (*params.timeA, knobs.timeA, timeB, wholeTimeB);

    DesignPeakingEq (peakingEq, fsFloat, 5.0f * eqBoost, eqFrequency);
    DesignHighpass (compSidechainFilter, fsFloat, sidechainAngularFrequency);
    delayTargetsStale = true;

    // The chorus's depth follows its knob. What the oscillators computed ahead stands while the
    // values it was computed from do: a filter's glide asks for an update every frame and moves
    // none of them.
    DeriveBlockRateValues();
    if (! chorusAhead.ComputedFor (chorusRate, chorusDepth))
        chorusAhead.Discard();
    if (! eqSweepAhead.ComputedFor (EqSweepSettings()))
        eqSweepAhead.Discard();
}

//==============================================================================
// The host gives one position per block in every plug-in format, so one reading of it (and of
// the rate) serves every frame of the block.
void HalvexDelayAudioProcessor::BeginBlock (juce::AudioBuffer<float>&, int)
{
    const double rate = ProcessingRate();
    if (! juce::exactlyEqual (rate, blockRate))
    {
        chorusAhead.Discard();
        eqSweepAhead.Discard();
    }
    blockRate = rate;
    timing.samplesPerBar = SamplesPerBar (blockRate);
    delayTargetsStale = true;
    DeriveBlockRateValues();

    tailClockRate.store (blockRate, std::memory_order_relaxed);
    tailClockBarSeconds.store ((double) timing.samplesPerBar / blockRate, std::memory_order_relaxed);
    tailLineA.store (delayFollowerA.current, std::memory_order_relaxed);
    tailLineB.store (delayFollowerB.current, std::memory_order_relaxed);
}

// What the frames need of the rate, worked out when it or the chorus knob can have changed.
void HalvexDelayAudioProcessor::DeriveBlockRateValues() noexcept
{
    chorusDepth = (float) ((double) (chorusAmount * 0.01f) * blockRate);
    chorusRate = (float) ((44100.0 / blockRate) * (double) (std::pow (2.0f, 10.0f * chorusSpeed) * 0.0000018f));
    compRecovery = (float) (10.0 / blockRate);
}

// A position holds until the host gives the next one: LV2 hosts send one only when the transport
// changes, and some hosts skip a block's now and then. A tempo that would make the bar infinite or
// negative counts as 120 BPM, and a numerator below 1 as 4 beats.
float HalvexDelayAudioProcessor::SamplesPerBar (double fs) noexcept
{
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition(); position.hasValue())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue())
            {
                const auto beatsPerSecond = (float) (*bpm / 60.0);
                const bool usable = beatsPerSecond > 0.0f && std::isfinite (beatsPerSecond);
                hostMetre.beatsPerSecond = usable ? beatsPerSecond : 2.0f;
            }

            if (const auto signature = position->getTimeSignature(); signature.hasValue())
                hostMetre.beatsPerBar = signature->numerator >= 1 ? signature->numerator : 4;
        }
    }

    return (float) ((double) hostMetre.beatsPerBar * (fs / (double) hostMetre.beatsPerSecond));
}

juce::StereoFrame HalvexDelayAudioProcessor::DelayTargets (float samplesPerBar, double fs) const noexcept
{
    switch (unitsIndex)
    {
        case 0: // 16ths: whole sixteenths of a bar
            return juce::StereoFrame { samplesPerBar * (float) wholeTimeA * 0.0625f,
                                       samplesPerBar * (float) wholeTimeB * 0.0625f };
        case 1: // 16ths/10: tenths of a sixteenth
            return juce::StereoFrame { samplesPerBar * timeA / 160.0f, samplesPerBar * timeB / 160.0f };
        case 2: // Sec
            return juce::StereoFrame { (float) (fs * timeA), (float) (fs * timeB) };
        case 3: // Msec
            return juce::StereoFrame { (float) (fs * timeA / 1000.0), (float) (fs * timeB / 1000.0) };
        default: // the unnamed positions keep whatever was set before
            return lastDelayTargets;
    }
}
