/*
 * Checks how the engine turns the units choice, the two time knobs and the host's tempo and metre
 * into samples per bar, delay targets and the whole-frame ring offsets, and how each line's length
 * moves toward its target. Every test builds an EngineHarness, sets knobs and play-head fields,
 * runs one or more frames with Process or RenderSilence, and then reads the results through
 * View(). The tests cover missing or unusable tempo and numerator values, the host's last good
 * values, and lengths that wrap onto the ring. They also check when a length glides or jumps, the
 * crossing and polarity chosen by each mode, and the control values at the knobs' ends.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvex::test;

namespace
{
// Indexes of the units choice, turned into knob positions by ChoiceValue with 6 positions.
constexpr int sixteenths = 0, tenthsOfSixteenths = 1, seconds = 2, milliseconds = 3;
// Unusable values for the tempo rows and for the ring-offset cases.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class Transport
{
    none,       // no play head at all
    noPosition, // a play head that has no position to give
    position    // a position, with the tempo and numerator of the row (either may be absent)
};

// One row of the first test; the last three fields are expected values in frames.
struct TimingRow
{
    const char* what;
    double sampleRate;
    Transport transport;
    std::optional<double> bpm;
    std::optional<int> numerator;
    int units;
    float timeA, timeB; // knob positions
    float samplesPerBar, targetA, targetB;
};

TEST (DelayTimingTest, TargetsFollowTheUnitsAndTheHostTempo)
{
    const float defaultA = 0.1875f, defaultB = 0.125f; // 3.8125 (4 sixteenths) and 2.875 (3)

    // For example, 120 BPM in 4/4 at 44.1 kHz is a bar of 4 × 22050 = 88200 frames and a sixteenth
    // of 88200 / 16 = 5512.5. A sixteenth is always a sixteenth of the bar, so 90 BPM in 3/4 at 48
    // kHz gives 96000 / 16 = 6000. In tenths, timeB keeps its unrounded 2.875, so 2.875 × 551.25 =
    // 1584.84375, while sixteenths round it to 3 × 5512.5 = 16537.5.
    const TimingRow rows[] {
        { "44.1 kHz, 120 BPM, 4/4", 44100.0, Transport::position, 120.0, 4, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "48 kHz, 90 BPM, 3/4: 16 sixteenths are a bar", 48000.0, Transport::position, 90.0, 3, sixteenths, 1.0f, 0.0f, 96000.0f, 96000.0f, 6000.0f },
        { "no play head: 120 BPM in 4", 44100.0, Transport::none, {}, {}, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "no position: 120 BPM in 4", 44100.0, Transport::noPosition, {}, {}, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "position without tempo or signature: 120 BPM in 4", 44100.0, Transport::position, {}, {}, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "tempo 0 counts as absent", 44100.0, Transport::position, 0.0, 4, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "negative tempo counts as absent", 44100.0, Transport::position, -90.0, 4, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "NaN tempo counts as absent", 44100.0, Transport::position, (double) nan, 4, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "infinite tempo counts as absent", 44100.0, Transport::position, inf, 4, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "numerator 0 counts as 4", 44100.0, Transport::position, 120.0, 0, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "negative numerator counts as 4", 44100.0, Transport::position, 120.0, -3, sixteenths, defaultA, defaultB, 88200.0f, 22050.0f, 16537.5f },
        { "7/8 at 140 BPM: the denominator plays no part", 44100.0, Transport::position, 140.0, 7, sixteenths, 1.0f, 0.0f, 132300.0f, 132300.0f, 8268.75f },
        { "16ths/10 use the unrounded time", 44100.0, Transport::position, 120.0, 4, tenthsOfSixteenths, 1.0f, defaultB, 88200.0f, 8820.0f, 1584.84375f },
        { "seconds at 96 kHz reach beyond the ring", 96000.0, Transport::none, {}, {}, seconds, 1.0f, 0.0f, 192000.0f, 1536000.0f, 96000.0f },
        { "milliseconds", 44100.0, Transport::none, {}, {}, milliseconds, TimeValue (5.0f), 1.0f, 88200.0f, 220.5f, 705.6f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The second argument is false only for the row with no play head; hasPosition then says
        // whether the play head reports a position.
        EngineHarness engine (row.sampleRate, row.transport != Transport::none);
        engine.playHead.hasPosition = row.transport == Transport::position;
        engine.playHead.bpm = row.bpm;
        engine.playHead.numerator = row.numerator;
        engine.Set (&EngineControls::mode, ChoiceValue (1, 10)); // "Stereo": B has its own knob
        engine.Set (&EngineControls::units, ChoiceValue (row.units, 6));
        engine.Set (&EngineControls::timeA, row.timeA);
        engine.Set (&EngineControls::timeB, row.timeB);

        // One frame is enough: the targets and the bar length are read here, and how the lengths
        // glide toward them plays no part.
        engine.Process();

        const auto p = engine.View();
        EXPECT_FLOAT_EQ (p.samplesPerBar, row.samplesPerBar);
        EXPECT_FLOAT_EQ (p.delayTargets[0], row.targetA);
        EXPECT_FLOAT_EQ (p.delayTargets[1], row.targetB);
    }
}

TEST (DelayTimingTest, TheHostsLastTempoAndMetreHoldUntilItGivesNewOnes)
{
    // 90 BPM in 3/4 at 48 kHz: a bar of 96000 frames. Then the host goes quiet in several ways.
    struct Row
    {
        const char* what;
        bool hasPosition;
        std::optional<double> bpm;
        std::optional<int> numerator;
        float samplesPerBar;
    };
    // Worked bars: 120 BPM with the held 3 beats at 48 kHz is 3 × 24000 = 72000, and the held 90
    // BPM in 4 is 4 × 32000 = 128000.
    const Row rows[] {
        { "no position", false, {}, {}, 96000.0f },
        { "a position without tempo or signature", true, {}, {}, 96000.0f },
        { "a new tempo alone keeps the metre", true, 120.0, {}, 72000.0f },
        { "a new metre alone keeps the tempo", true, {}, 4, 128000.0f },
        { "an unusable tempo counts as 120 BPM", true, 0.0, 3, 72000.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EngineHarness engine (48000.0);
        engine.playHead.bpm = 90.0;
        engine.playHead.numerator = 3;
        engine.Process();
        ASSERT_FLOAT_EQ (engine.View().samplesPerBar, 96000.0f);

        engine.playHead.hasPosition = row.hasPosition;
        engine.playHead.bpm = row.bpm;
        engine.playHead.numerator = row.numerator;
        // Two frames, so that a value held for only one frame after the host goes quiet would
        // fail.
        engine.Process();
        engine.Process();
        EXPECT_FLOAT_EQ (engine.View().samplesPerBar, row.samplesPerBar);
    }
}

TEST (DelayTimingTest, TheNetworkUsesWholeFramesOfTheLengths)
{
    EngineHarness engine;
    engine.Set (&EngineControls::mode, ChoiceValue (1, 10));
    engine.Process();

    // 16537.5 frames is more than 1000 away from the start, so the length jumps there at once.
    EXPECT_FLOAT_EQ (engine.View().delayLength[1], 16537.5f);
    // The ring offset drops the half frame.
    EXPECT_EQ (ring::Offset (engine.View().delayLength[1]), 16537u);
}

TEST (DelayTimingTest, RingOffsetsAreDefinedForEveryLength)
{
    struct Case
    {
        float length;
        juce::uint32 offset;
    };
    // By these cases, finite lengths below 2^43 give their whole frames modulo 2^20. Lengths of
    // 2^43 and above, infinity and NaN all give 0. The largest float below 2^43 is 2^43 − 2^19,
    // which leaves 2^19 = 524288.
    const Case cases[] {
        { 1.0f, 1u },
        { 16537.5f, 16537u },
        { 1048575.0f, 1048575u },
        { 1048576.0f, 0u },
        { 1536000.0f, 487424u },
        { 8796092497920.0f, 524288u }, // the largest float below 2^43
        { 8796093022208.0f, 0u },      // 2^43
        { 3.0e38f, 0u },
        { std::numeric_limits<float>::infinity(), 0u },
        { nan, 0u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ring::Offset (c.length), c.offset) << c.length;
}

// At 1e-9 BPM a bar of 16 sixteenths is about 1.06e16 frames. The length jumps there because the
// change is far beyond a thousand frames, and the output must stay finite because the ring offset
// wraps it.
TEST (DelayTimingTest, AVerySlowTempoStillGivesAPlayableDelay)
{
    EngineHarness engine;
    engine.playHead.bpm = 1.0e-9;
    engine.Set (&EngineControls::timeA, 1.0f);

    Noise noise;
    for (int i = 0; i < 2000; ++i)
    {
        const auto out = engine.Process (StereoFrame { noise.Next (1.0f), noise.Next (1.0f) });
        ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << i;
    }
    EXPECT_GT (engine.View().delayLength[0], 1.0e15f);
}

TEST (DelayTimingTest, ModesChooseCrossingAndPolarity)
{
    struct Row
    {
        int index;
        bool crossFeed;
        float polarity;
    };
    // The rows also fix what indexes 5 to 9 give, although they have no names here.
    const Row rows[] {
        { 0, false, 1.0f },  // Link A-B
        { 1, false, 1.0f },  // Stereo
        { 2, true, 1.0f },   // Pingpong
        { 3, false, -1.0f }, // Stereo rev.
        { 4, true, -1.0f },  // Pong rev.: crossed and inverted
        { 5, false, -1.0f }, { 6, false, 1.0f }, { 7, false, 1.0f }, { 8, false, 1.0f }, { 9, false, 1.0f },
    };

    // One engine serves every row, so each Set is followed by a frame before the view is read.
    EngineHarness engine;
    for (const auto& row : rows)
    {
        engine.Set (&EngineControls::mode, ChoiceValue (row.index, 10));
        engine.Process();
        EXPECT_EQ (engine.View().modeIndex, row.index);
        EXPECT_EQ (engine.View().crossFeed, row.crossFeed) << row.index;
        EXPECT_EQ (engine.View().feedbackPolarity, row.polarity) << row.index;
    }
}

TEST (DelayTimingTest, LinkModeTiesLineBToTheAKnob)
{
    EngineHarness engine;
    engine.Set (&EngineControls::mode, 0.0f);
    // Eight sixteenths at 120 BPM and 44.1 kHz are 8 × 5512.5 = 44100 frames, which both lines
    // take from the A knob.
    engine.Set (&EngineControls::timeA, TimeValue (8.0f));
    engine.Set (&EngineControls::timeB, TimeValue (2.0f));
    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().delayTargets[1], 44100.0f);

    engine.Set (&EngineControls::timeB, TimeValue (5.0f));
    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().delayTargets[1], 44100.0f);

    engine.Set (&EngineControls::mode, ChoiceValue (1, 10));
    engine.Process();
    // Back in Stereo, B follows its own knob: 5 × 5512.5 = 27562.5.
    EXPECT_FLOAT_EQ (engine.View().delayTargets[1], 27562.5f);
}

TEST (DelayTimingTest, UnnamedUnitsKeepTheTargetsSetBefore)
{
    // Units 4 and 5 take no new targets, even when the time knob and the tempo change. The lengths
    // therefore stay where they were and do not start to glide.
    for (const int units : { 4, 5 })
    {
        EngineHarness engine;
        engine.Set (&EngineControls::mode, ChoiceValue (1, 10));
        engine.Process();
        ASSERT_FLOAT_EQ (engine.View().delayTargets[0], 22050.0f);

        engine.Set (&EngineControls::units, ChoiceValue (units, 6));
        engine.Set (&EngineControls::timeA, 1.0f);
        engine.playHead.bpm = 60.0;
        engine.RenderSilence (10);

        EXPECT_EQ (engine.View().unitsIndex, units);
        EXPECT_FLOAT_EQ (engine.View().delayTargets[0], 22050.0f);
        EXPECT_FLOAT_EQ (engine.View().delayTargets[1], 16537.5f);
        EXPECT_FLOAT_EQ (engine.View().delayLength[0], 22050.0f);
    }
}

TEST (DelayTimingTest, SmallChangesGlideAFractionOfAFramePerFrame)
{
    // From a fresh instance a 5 ms delay (220.5 frames) is reached by gliding at 0.05 frames
    // per frame: after 2000 frames it is 100 frames long, after 4410 it is there.
    EngineHarness engine (44100.0, false);
    engine.Set (&EngineControls::units, ChoiceValue (milliseconds, 6));
    engine.Set (&EngineControls::timeA, TimeValue (5.0f));

    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().delayLength[0], 1.0f);

    engine.RenderSilence (1999);
    EXPECT_NEAR (engine.View().delayLength[0], 100.0f, 0.01f);

    // By now 1 + 1999 + 2420 = 4420 frames have run, which is past the 4410 needed, so the length
    // has stopped at 220.5 and not gone beyond it.
    engine.RenderSilence (2420);
    EXPECT_FLOAT_EQ (engine.View().delayLength[0], 220.5f);

    // A change of 980 frames takes 19600 frames and stops at the target.
    engine.Set (&EngineControls::units, ChoiceValue (tenthsOfSixteenths, 6));
    engine.Set (&EngineControls::timeA, 0.0f);
    engine.playHead.hasPosition = true;
    // At 120 BPM a tenth of a sixteenth is 551.25 frames. Scaling the tempo by 551.25 / 1200.5
    // stretches it to 1200.5, a change of 980 frames from 220.5.
    engine.playHead.bpm = 120.0 * 551.25 / 1200.5; // one tenth of a sixteenth is now 1200.5 frames
    engine.RenderSilence (10000);
    // 220.5 + 10000 × 0.05 = 720.5 frames.
    EXPECT_NEAR (engine.View().delayLength[0], 720.5f, 0.5f);
    // 10000 + 9610 frames is just past the 19600 that the glide needs.
    engine.RenderSilence (9610);
    EXPECT_FLOAT_EQ (engine.View().delayLength[0], engine.View().delayTargets[0]);
}

TEST (DelayTimingTest, ChangesOfMoreThanAThousandFramesJump)
{
    EngineHarness engine;
    engine.Process();
    ASSERT_FLOAT_EQ (engine.View().delayLength[0], 22050.0f);

    // Tempo halved: the sixteenths double on the next frame.
    engine.playHead.bpm = 60.0;
    // At 60 BPM the four sixteenths are 4 × 11025 = 44100 frames, a change of 22050 frames, so the
    // length takes the new value within a single frame.
    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().delayLength[0], 44100.0f);

    // From a long delay straight to 5 ms.
    engine.Set (&EngineControls::units, ChoiceValue (milliseconds, 6));
    engine.Set (&EngineControls::timeA, TimeValue (5.0f));
    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().delayLength[0], 220.5f);
}

TEST (DelayTimingTest, KnobEndsGiveTheirDocumentedControlValues)
{
    struct Row
    {
        const char* what;
        Knob parameter;
        float knob;
        // A pointer to the View member the row checks; a tolerance of 0 demands the exact value.
        float DelayEngine::View::*control;
        float expected;
        float tolerance;
    };
    using P = EngineControls;
    using H = DelayEngine::View;
    // Worked ends: +10 dB is 10^(10/20) ≈ 3.1622779, and half mix gives cos(π/4) ≈ 0.7071 to both
    // sides. The equaliser's midpoint is the geometric mean √(100 × 4000) ≈ 632.46 Hz, and the
    // sweep's increment is its frequency divided by the 44.1 kHz rate.
    const Row rows[] {
        { "input off", &P::input, 0.0f, &H::inputGain, 0.0f, 0.0f },
        { "input at unity", &P::input, 0.681292f, &H::inputGain, 1.0f, 1.0e-6f },
        { "input +10 dB", &P::input, 1.0f, &H::inputGain, 3.1622779f, 1.0e-6f },
        { "mix dry: wet", &P::mix, 0.0f, &H::wetGain, 0.0f, 0.0f },
        { "mix dry: dry", &P::mix, 0.0f, &H::dryGain, 1.0f, 0.0f },
        { "mix wet: dry", &P::mix, 1.0f, &H::dryGain, 0.0f, 0.0f },
        { "mix half: equal power", &P::mix, 0.5f, &H::wetGain, 0.70710677f, 0.0f },
        { "feedback 110 %", &P::feedback, 1.0f, &H::feedbackGain, 1.1f, 0.0f },
        { "eq boost bottom", &P::eqBoost, 0.0f, &H::eqBoost, -3.0f, 0.0f },
        { "eq boost top", &P::eqBoost, 1.0f, &H::eqBoost, 3.0f, 0.0f },
        { "eq freq 100 Hz", &P::eqFreq, 0.0f, &H::eqFrequency, 100.0f, 1.0e-3f },
        { "eq freq 632 Hz", &P::eqFreq, 0.5f, &H::eqFrequency, 632.45553f, 1.0e-3f },
        { "eq freq 4 kHz", &P::eqFreq, 1.0f, &H::eqFrequency, 4000.0f, 0.01f },
        { "lfo 0.05 Hz", &P::lfoSped, 0.0f, &H::lfoIncrement, 0.04999f / 44100.0f, 1.0e-11f },
        { "lfo 4 Hz", &P::lfoSped, 1.0f, &H::lfoIncrement, 4.0f / 44100.0f, 1.0e-9f },
        { "compressor off", &P::comp, 0.0f, &H::compThreshold, 1.0f, 0.0f },
        { "compressor on", &P::comp, 0.0022f, &H::compThreshold, 0.98992f, 1.0e-5f },
        { "compressor full", &P::comp, 1.0f, &H::compThreshold, 0.01f, 1.0e-8f },
    };

    for (const auto& row : rows)
    {
        EngineHarness engine;
        engine.Set (row.parameter, row.knob);
        engine.Process();
        EXPECT_NEAR (engine.View().*row.control, row.expected, row.tolerance) << row.what;
    }

    // The leak's coefficient depends on the rate alone, so the default engine shows it.
    EngineHarness engine;
    engine.Process();
    EXPECT_FLOAT_EQ (engine.View().leakCoefficient, 1.0f - 100.0f / 44100.0f);
}
} // namespace
