#include "DelayEngine.h"

#include <atomic>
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

// Four knobs at a time: one comparison of their bits, each lane's answer masked to its knob's bit.
std::uint32_t KnobsThatDiffer (const EngineControls& a, const EngineControls& b) noexcept
{
    using Words = std::uint32_t __attribute__ ((vector_size (4 * sizeof (std::uint32_t))));
    static_assert (sizeof (EngineControls) == 4 * sizeof (Words), "sixteen knobs, in the bits' order");

    Words differ {};
    for (size_t quarter = 0; quarter < 4; ++quarter)
    {
        Words x, y;
        std::memcpy (&x, reinterpret_cast<const char*> (&a) + quarter * sizeof (Words), sizeof (x));
        std::memcpy (&y, reinterpret_cast<const char*> (&b) + quarter * sizeof (Words), sizeof (y));
        const Words bits { 1u << (4 * quarter), 2u << (4 * quarter), 4u << (4 * quarter), 8u << (4 * quarter) };
        differ |= (Words) (x != y) & bits;
    }
    return differ[0] | differ[1] | differ[2] | differ[3];
}

ControlValues DeriveControlValues (const EngineControls& knobs, double fs) noexcept
{
    ControlValues v;
    DeriveControlValues (v, knobs, fs, knob_bit::all);
    return v;
}

void DeriveControlValues (ControlValues& v, const EngineControls& knobs, double fs, std::uint32_t moved) noexcept
{
    using namespace knob_bit;
    const auto any = [moved] (std::uint32_t these) { return (moved & these) != 0; };

    if (any (chorus))
        v.chorusAmount = knobs.chorus;
    if (any (comp))
        v.compThreshold = std::pow (10.0f, -80.0f * knobs.comp / 40.0f);

    if (any (units))
        v.unitsIndex = ChoiceIndex (knobs.units, knob_law::unitsPositions);
    if (any (mode))
        v.modeIndex = ChoiceIndex (knobs.mode, knob_law::modePositions);

    if (any (input))
        v.inputGain = (float) ((double) knobs.input * knobs.input * knobs.input * 3.162277936935425);
    if (any (stereo))
        v.stereoWidth = knobs.stereo;
    if (any (mix))
    {
        v.wetGain = std::sqrt (knobs.mix);
        v.dryGain = std::sqrt (1.0f - knobs.mix);
    }
    if (any (eqBoost))
        v.eqBoost = 6.0f * knobs.eqBoost - 3.0f;
    if (any (eqFreq))
        v.eqFrequency = std::exp (EqCentreExponent (knobs.eqFreq));
    if (any (feedback))
        v.feedbackGain = 1.1f * knobs.feedback;
    if (any (lfoAmnt))
        v.lfoAmount = knobs.lfoAmnt;
    if (any (lfoSped))
        v.lfoIncrement = (float) ((double) std::exp (SweepSpeedExponent (knobs.lfoSped)) / fs);

    // "Link A-B" ties line B to the A knob.
    if (any (timeA))
        ReadDelayTime (knobs.timeA, v.timeA, v.wholeTimeA);
    if (any (timeA | timeB | mode))
        ReadDelayTime (v.modeIndex != 0 ? knobs.timeB : knobs.timeA, v.timeB, v.wholeTimeB);
}

namespace
{
std::atomic<bool> onlyWhatMoved { true };
} // namespace

void DelayEngine::UpdateOnlyWhatMoved (bool only) noexcept
{
    onlyWhatMoved.store (only, std::memory_order_relaxed);
}

void DelayEngine::Update (const EngineControls& knobs) noexcept
{
    atRest = false; // the run after an update looks again
    const double fs = blockRate;
    const bool onlyWhatMoves = onlyWhatMoved.load (std::memory_order_relaxed);
    if (! onlyWhatMoves)
        feedback.ForgetToneDesigns();
    feedback.SlewAndDesignToneFilters ((float) fs, knobs.hpFreq, knobs.lpFreq);

    // A slewing tone knob brings us here every frame, and a host's automation at each of its
    // points: what follows from the knobs that held still (at the rate of the last update) would
    // come out exactly as it stands, so only the rest is worked out again. A sweeping equaliser
    // has moved its design on since, so the feedback path's designs are made again all the same.
    EngineControls others = knobs;
    others.hpFreq = others.lpFreq = 0.0f;
    const bool sameRate = juce::exactlyEqual (fs, lastKnobsRate);
    const std::uint32_t moved = sameRate && onlyWhatMoves ? KnobsThatDiffer (others, lastKnobs) : knob_bit::all;
    if (moved == 0)
        return;
    lastKnobs = others;
    lastKnobsRate = fs;

    using namespace knob_bit;
    DeriveControlValues (values, knobs, fs, moved);
    if ((moved & (comp | eqBoost | eqFreq | lfoAmnt | lfoSped)) != 0 || values.lfoAmount > 0.0f)
        feedback.Update (values, fs);
    if ((moved & (timeA | timeB | mode | units)) != 0)
        timing.Retarget();

    // The chorus's depth follows its knob. What its oscillators computed ahead stands while the
    // values it was computed from do.
    if ((moved & chorus) != 0)
    {
        DeriveBlockRateValues();
        if (! chorusAhead.ComputedFor (chorusRate, chorusDepth))
            chorusAhead.Discard();
    }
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
