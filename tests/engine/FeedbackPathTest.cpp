/*
 * Tests the engine's feedback path: the tone filters, the compressor and the peaking equaliser
 * with its three-oscillator sweep. Each test drives an EngineHarness, mostly at its default 44.1
 * kHz, moves knobs through Set, renders, and then reads the engine's inner state through View.
 * Frequency responses are worked out here from the designs' coefficients rather than measured from
 * audio. The Set-then-render order matters: a knob is only heard after the harness updates the
 * engine before a frame.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <complex>

using namespace halvex::test;

namespace
{
using Complex = std::complex<double>;

// Gives z⁻¹ = e^(−jω) at the frequency, so the responses below are the filters' transfer functions
// evaluated on the unit circle.
Complex UnitCircle (double frequency, double rate) { return std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate); }

// The denominator is 1 − a1·z⁻¹, so a1 is read with the sign the recursion adds it with.
double HighpassGain (const OnePoleHighpass& f, double frequency, double rate)
{
    const auto z1 = UnitCircle (frequency, rate);
    return std::abs (((double) f.b0 + (double) f.b1 * z1) / (1.0 - (double) f.a1 * z1));
}

// Includes a0 in the denominator, so the design need not be normalised; the result is 20·log10 of
// the magnitude.
double PeakingGainDb (const PeakingEqualiser& eq, double frequency, double rate)
{
    const auto z1 = UnitCircle (frequency, rate);
    const auto z2 = z1 * z1;
    const auto h = ((double) eq.design.b0 + (double) eq.design.b1 * z1 + (double) eq.design.b2 * z2)
                   / ((double) eq.design.a0 + (double) eq.design.a1 * z1 + (double) eq.design.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

TEST (FeedbackPathTest, ToneFiltersReachTheEndsOfTheirRanges)
{
    struct Row
    {
        float highpassKnob, lowpassKnob;
        double highpassCorner; // −3 dB
        float lowpassCoefficient;
    };
    // Knob 0 puts the high-pass corner at 20 Hz and knob 1 puts it at 2 kHz; the low-pass
    // coefficient is 4 · cutoff / rate, and at 20 kHz it reaches 1.
    const Row rows[] {
        { 0.0f, 0.0f, 20.0, 0.01814059f }, // 200 Hz low-pass: t = 4 · 200 / 44100
        { 1.0f, 1.0f, 2000.0, 1.0f },      // 20 kHz: the low-pass passes everything
    };

    for (const auto& row : rows)
    {
        EngineHarness engine;
        engine.Set (&EngineControls::hpFreq, row.highpassKnob);
        engine.Set (&EngineControls::lpFreq, row.lowpassKnob);
        engine.Settle();

        const auto p = engine.View();
        EXPECT_NEAR (HighpassGain (p.toneHighpass, row.highpassCorner, 44100.0), std::sqrt (0.5), 0.01) << row.highpassCorner;
        EXPECT_NEAR (HighpassGain (p.toneHighpass, 22050.0, 44100.0), 1.0, 1.0e-6);
        // A decade below the corner a one-pole high-pass is about 20 dB down, so its gain there
        // falls under 0.11.
        EXPECT_LT (HighpassGain (p.toneHighpass, row.highpassCorner / 10.0, 44100.0), 0.11);
        EXPECT_FLOAT_EQ (p.toneLowpass.c0, row.lowpassCoefficient);
        EXPECT_FLOAT_EQ (p.toneLowpass.c1, 1.0f - row.lowpassCoefficient);
    }
}

// A frame after which the engine no longer wants an update marks the end of the glide, so
// glidingFrames counts the frames the slew took.
TEST (FeedbackPathTest, AGlidingFilterKnobIsUpdatedBeforeEveryFrameUntilItArrives)
{
    // About a third of a second: (1 − 0.001) / (3 / 44100) frames, after a first, tiny step.
    struct Row
    {
        const char* what;
        bool lowpass;
    };
    for (const Row row : { Row { "low-pass opening after construction", true }, Row { "high-pass turned to the top", false } })
    {
        SCOPED_TRACE (row.what);
        EngineHarness engine;
        const Knob knob = row.lowpass ? &EngineControls::lpFreq : &EngineControls::hpFreq;
        const auto slewed = [&engine, &row] { return row.lowpass ? engine.View().lowpassKnob : engine.View().highpassKnob; };
        if (! row.lowpass)
        {
            engine.Settle();
            engine.Set (knob, 1.0f);
        }

        int glidingFrames = 0;
        float previous = slewed();
        for (;;)
        {
            engine.Process();
            // Using a strict rise shows that the slewed value moved before every single frame, not
            // just at the periodic updates.
            ASSERT_GT (slewed(), previous) << "no update before frame " << glidingFrames;
            previous = slewed();
            ++glidingFrames;
            if (! engine.engine.WantsUpdate())
                break;
            // Stops a glide that never settles from looping forever.
            ASSERT_LT (glidingFrames, 20000);
        }

        // (1 − 0.001) / (3 / 44100) = 0.999 · 14700 ≈ 14685.3 frames, plus the first tiny step,
        // gives about 14686.
        EXPECT_NEAR (glidingFrames, 14686, 2);
        EXPECT_NEAR (slewed(), 1.0f, 0.001f);
        if (row.lowpass)
        {
            EXPECT_EQ (engine.View().toneLowpass.c0, 1.0f);
        }

        // The remainder is covered by later updates, not by the slew check.
        engine.RenderSilence (100);
        EXPECT_FALSE (engine.engine.WantsUpdate());
    }
}

TEST (FeedbackPathTest, UpdatesDuringAGlideAlsoPickUpEveryOtherKnob)
{
    // While a filter slews the engine updates before every frame; those updates, which mostly
    // find nothing else moved, must still take in every other knob.
    EngineHarness engine;
    engine.Settle();
    engine.Set (&EngineControls::hpFreq, 1.0f);
    engine.RenderSilence (100);
    ASSERT_TRUE (engine.engine.WantsUpdate());

    engine.Set (&EngineControls::feedback, 1.0f);
    engine.Set (&EngineControls::mode, 0.0f);
    engine.Set (&EngineControls::timeA, 1.0f);
    engine.Process();
    // Feedback knob 1 maps to a gain of 1.1. With timeA at 1, the target is 88200 frames, which is
    // 2 s at 44.1 kHz.
    EXPECT_FLOAT_EQ (engine.View().feedbackGain, 1.1f);
    EXPECT_EQ (engine.View().modeIndex, 0);
    EXPECT_FLOAT_EQ (engine.View().delayTargets[1], 88200.0f);

    engine.Set (&EngineControls::feedback, 0.0f);
    engine.Process();
    // Exactly zero, not merely small, when the knob returns to 0.
    EXPECT_EQ (engine.View().feedbackGain, 0.0f);
}

TEST (FeedbackPathTest, TheCompressorSwitchesOnJustAboveZero)
{
    struct Row
    {
        float knob;
        float threshold;
        bool on;
    };
    // Knob 0 leaves the threshold at 1 with the gain held at 0, which switches the compressor off;
    // the smallest step above zero already lowers the threshold and starts the gain.
    for (const Row row : { Row { 0.0f, 1.0f, false }, Row { 0.0022f, 0.98992f, true } })
    {
        EngineHarness engine;
        engine.Set (&EngineControls::comp, row.knob);
        engine.RenderSilence (100);
        EXPECT_NEAR (engine.View().compThreshold, row.threshold, 1.0e-5f);
        EXPECT_EQ (engine.View().compGain[0] > 0.0f, row.on) << row.knob;
    }
}

TEST (FeedbackPathTest, TheCompressorFadesInAndHoldsLoudEchoesDown)
{
    EngineHarness engine;
    engine.Set (&EngineControls::comp, 1.0f);

    // From a gain of 0 toward 1 with a time constant of 0.1 s.
    engine.RenderSilence (4410);
    // 4410 frames is one 0.1 s time constant at 44.1 kHz, so the gain rises from 0 to 1 − e⁻¹ ≈
    // 0.632.
    EXPECT_NEAR (engine.View().compGain[0], 1.0f - std::exp (-1.0f), 0.002f);
    EXPECT_EQ (engine.View().compGain[0], engine.View().compGain[1]);

    // Loud echoes above the 400 Hz side-chain corner pull the gain down hard.
    engine.Set (&EngineControls::units, ChoiceValue (3, 6));
    engine.Set (&EngineControls::feedback, 0.8f);
    std::vector<StereoFrame> tone (22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = StereoFrame { 5.0f, 5.0f } * std::sin (0.2f * (float) i);
    engine.Render (tone);
    EXPECT_LT (engine.View().compGain[0], 0.2f);
    EXPECT_LT (engine.View().compGain[1], 0.2f);
}

TEST (FeedbackPathTest, EqualiserGainAtTheEndsAndItsDeadBand)
{
    struct Row
    {
        float knob;
        bool applied;
        double gainDb;
    };
    // The gain runs linearly at 30 dB per knob unit around 0.5: 0.48 gives −0.6 dB and 0.484 would
    // give −0.48 dB. That falls inside the dead band, where the equaliser is skipped, so the
    // output matches the centre render bit for bit.
    const Row rows[] {
        { 0.0f, true, -15.0 }, { 0.48f, true, -0.6 }, { 0.484f, false, -0.48 }, { 0.5f, false, 0.0 },
        { 0.516f, false, 0.48 }, { 0.52f, true, 0.6 },  { 1.0f, true, 15.0 },
    };

    // Echoes heard with the equaliser at its centre knob position serve as the untouched sound.
    auto render = [] (float knob, EngineHarness& engine)
    {
        engine.Set (&EngineControls::eqBoost, knob);
        engine.Set (&EngineControls::units, ChoiceValue (3, 6));
        engine.Set (&EngineControls::feedback, 0.8f);
        engine.Settle();
        std::vector<StereoFrame> clicks (4000);
        clicks[0] = clicks[1000] = StereoFrame { 0.7f, -0.4f };
        return engine.Render (clicks);
    };
    EngineHarness reference;
    const auto untouched = render (0.5f, reference);

    for (const auto& row : rows)
    {
        EngineHarness engine;
        const auto out = render (row.knob, engine);
        const auto eq = engine.View().peakingEq;

        if (row.applied)
        {
            // Only applied rows are checked at the design's own frequency; skipped rows carry
            // their gain for reference alone.
            EXPECT_NEAR (PeakingGainDb (eq, engine.View().eqFrequency, 44100.0), row.gainDb, 0.01) << row.knob;
        }
        EXPECT_EQ (SameFrames (out, untouched), ! row.applied) << row.knob;
    }
}

TEST (FeedbackPathTest, TheSweptEqualiserWandersAboveA40HzFloor)
{
    // Slowest sweep, full depth, centred on 632 Hz; a minute at a low rate keeps the run short.
    EngineHarness engine (8000.0);
    engine.Set (&EngineControls::lfoAmnt, 1.0f);
    engine.Set (&EngineControls::lfoSped, 0.0f);
    engine.Set (&EngineControls::eqFreq, 0.5f);
    engine.Set (&EngineControls::eqBoost, 1.0f);

    float lowest = 1.0e9f, highest = 0.0f;
    int framesAtFloor = 0;
    // At 8000 Hz, 480000 frames is one minute. The design is sampled once per 1000 frames, so
    // framesAtFloor counts samples out of 480, not frames.
    const int frames = 60 * 8000;
    for (int done = 0; done < frames; done += 1000)
    {
        engine.RenderSilence (1000);
        const float f = engine.View().peakingEq.design.cachedFrequency;
        lowest = std::min (lowest, f);
        highest = std::max (highest, f);
        framesAtFloor += juce::exactlyEqual (f, 40.0f) ? 1 : 0;
    }

    EXPECT_EQ (lowest, 40.0f);
    EXPECT_GT (framesAtFloor, 0);
    // The sweep must touch the 40 Hz floor on some samples but not sit there for all of them.
    EXPECT_LT (framesAtFloor, frames / 1000);
    // At most 4.75 times the 632.46 Hz centre, with the downward swing clamped at 40 Hz.
    EXPECT_LE (highest, 4.75f * 632.46f);
    EXPECT_GT (highest, 1500.0f);
}

TEST (FeedbackPathTest, TheSweepFollowsItsKnobsAndTheRateFromTheNextFrame)
{
    // The sweep's designs are worked out for runs of frames ahead; a change in the middle of a
    // run must still reach the very next frame.
    EngineHarness engine;
    engine.Set (&EngineControls::eqBoost, 1.0f);
    engine.Set (&EngineControls::lfoAmnt, 1.0f);
    engine.Set (&EngineControls::lfoSped, 0.3f);
    engine.Set (&EngineControls::eqFreq, 0.5f);
    engine.RenderSilence (1005);

    // Taken before the knob moves, so the frame that follows must step each phase once with the
    // new speed.
    const auto phases = engine.View().eqLfoPhases;
    engine.Set (&EngineControls::lfoAmnt, 0.5f);
    engine.Set (&EngineControls::lfoSped, 0.9f);
    engine.Set (&EngineControls::eqFreq, 0.2f);
    engine.Process();

    const auto view = engine.View();
    const float increment = view.lfoIncrement;
    const std::array<float, 3> speeds { 3.42f, 4.0f, 4.73f };
    double waves = 0.0;
    for (size_t i = 0; i < 3; ++i)
    {
        // The three oscillators advance at 3.42, 4 and 4.73 times the shared increment and wrap as
        // the engine wraps them.
        EXPECT_EQ (view.eqLfoPhases[i], WrapOscillatorPhases (phases[i] + speeds[i] * increment)) << i;
        waves += std::sin ((double) view.eqLfoPhases[i]);
    }
    // With the sweep knob at 0.5, the centre frequency is scaled by 1 + 0.5 · (sum of the three
    // sines) · 1.25 and then clamped to 40 Hz … 18 kHz.
    const double frequency = juce::jlimit (40.0, 18000.0, (0.5 * waves * 1.25 + 1.0) * (double) view.eqFrequency);
    EXPECT_NEAR (view.peakingEq.design.cachedFrequency, frequency, 1.0e-4 * frequency);

    // A new rate, with no request for an update, is what the next design is made for.
    engine.RenderSilence (7);
    // There is no Set here: ProcessBlock passes the rate to Prepare at each block's start, and
    // that alone must reach the next design.
    engine.SetSampleRate (96000.0);
    engine.Process();
    EXPECT_EQ (engine.View().peakingEq.design.cachedRate, 96000.0f);
}

TEST (FeedbackPathTest, TheEqualiserStaysBelowHalfTheRate)
{
    // At 44.1 kHz the sweep's 18 kHz ceiling is safe; at lower rates it (or the 4 kHz knob top)
    // would reach half the rate, where the design breaks down into NaN.
    struct Row
    {
        double rate;
        float sweep;
    };
    for (const Row row : { Row { 8000.0, 0.0f }, Row { 8000.0, 1.0f }, Row { 22050.0, 1.0f }, Row { 32000.0, 1.0f },
                           Row { 36000.0, 1.0f } })
    {
        EngineHarness engine (row.rate);
        engine.Set (&EngineControls::eqFreq, 1.0f);
        engine.Set (&EngineControls::eqBoost, 1.0f);
        engine.Set (&EngineControls::lfoAmnt, row.sweep);
        engine.Set (&EngineControls::lfoSped, 1.0f);
        engine.Set (&EngineControls::feedback, 0.8f);
        engine.Set (&EngineControls::mix, 1.0f);
        engine.Set (&EngineControls::units, ChoiceValue (3, 6));

        Noise noise;
        float highest = 0.0f;
        // About four seconds of noise, in 512-frame blocks.
        for (int block = 0; block < (int) row.rate * 4 / 512; ++block)
        {
            std::vector<StereoFrame> input (512);
            for (auto& frame : input)
                frame = StereoFrame { noise.Next (1.0f), noise.Next (1.0f) };
            for (const auto& frame : engine.Render (input))
                ASSERT_TRUE (std::abs (frame[0]) <= 1.0f && std::abs (frame[1]) <= 1.0f) << row.rate << " block " << block;
            highest = std::max (highest, engine.View().peakingEq.design.cachedFrequency);
        }
        EXPECT_LE (highest, 0.45f * (float) row.rate) << row.rate;
        // Without the sweep, the knob top reaches 0.45 of the rate, for example 3600 Hz at 8000
        // Hz. With the sweep, the peak must still come within 0.4 of the rate.
        EXPECT_GE (highest, (row.sweep > 0.0f ? 0.4f : 0.45f) * (float) row.rate) << row.rate;
    }
}

TEST (FeedbackPathTest, WithoutTheSweepTheEqualiserStaysAtItsFrequency)
{
    EngineHarness engine;
    engine.Set (&EngineControls::eqBoost, 1.0f);
    engine.Set (&EngineControls::eqFreq, 0.25f);
    engine.Settle();

    EXPECT_EQ (engine.View().peakingEq.design.cachedFrequency, engine.View().eqFrequency);
    // With no sweep, the phases never advance from zero.
    EXPECT_EQ (engine.View().eqLfoPhases, (std::array<float, 3> {}));

    // Turning the sweep off again brings the equaliser back to its own frequency at that update.
    engine.Set (&EngineControls::lfoAmnt, 1.0f);
    engine.RenderSilence (1000);
    ASSERT_NE (engine.View().peakingEq.design.cachedFrequency, engine.View().eqFrequency);
    engine.Set (&EngineControls::lfoAmnt, 0.0f);
    const auto phases = engine.View().eqLfoPhases;
    engine.Process();
    EXPECT_EQ (engine.View().peakingEq.design.cachedFrequency, engine.View().eqFrequency);
    // Turning the sweep off freezes the phases at the value they had, instead of resetting them.
    EXPECT_EQ (engine.View().eqLfoPhases, phases);
}
} // namespace
