#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvex::test;

namespace
{
constexpr int link = 0, stereo = 1, pingpong = 2, stereoRev = 3, pongRev = 4;
constexpr int left = 0, right = 1;

/** Unity input gain, both lines 100 frames long (100.5 used as 100), feedback gain 0.5, full
    width, all wet, chorus, compressor and equaliser off, low-pass open, high-pass at 20 Hz.
*/
void ReferenceSetUp (EngineHarness& engine, int mode)
{
    engine.Set (&EngineControls::input, 0.681292f);
    engine.Set (&EngineControls::feedback, 0.5f / 1.1f);
    engine.Set (&EngineControls::stereo, 1.0f);
    engine.Set (&EngineControls::mix, 1.0f);
    engine.Set (&EngineControls::mode, ChoiceValue (mode, 10));
    engine.Set (&EngineControls::chorus, 0.0f);
    engine.Set (&EngineControls::comp, 0.0f);
    engine.Set (&EngineControls::eqBoost, 0.5f);
    engine.Set (&EngineControls::lfoAmnt, 0.0f);
    engine.Set (&EngineControls::lpFreq, 1.0f);
    engine.Set (&EngineControls::hpFreq, 0.0f);

    // Long lines first, so that the switch to 100 frames is a jump rather than a glide.
    engine.Set (&EngineControls::units, ChoiceValue (2, 6));
    engine.Settle();
    engine.Set (&EngineControls::units, ChoiceValue (3, 6));
    engine.Set (&EngineControls::timeA, TimeValue (2.279f));
    engine.Set (&EngineControls::timeB, TimeValue (2.279f));
}

std::vector<StereoFrame> Impulse (int length, StereoFrame first)
{
    std::vector<StereoFrame> signal ((size_t) length);
    signal[0] = first;
    return signal;
}

struct Echo
{
    int frame;
    int channel;
    float value;
};

struct ImpulseRow
{
    const char* name;
    int mode;
    std::vector<Echo> echoes;
};

TEST (DelayNetworkTest, AnImpulseEchoesWithTheModesPolarityAndCrossing)
{
    const ImpulseRow rows[] {
        { "Stereo", stereo, { { 100, left, -0.479f }, { 200, left, 0.24f }, { 300, left, -0.12f }, { 400, left, 0.06f } } },
        { "Stereo rev.", stereoRev, { { 100, left, -0.479f }, { 200, left, -0.235f }, { 300, left, -0.116f }, { 400, left, -0.057f } } },
        { "Pingpong", pingpong, { { 100, right, -0.479f }, { 200, left, 0.24f }, { 300, right, -0.12f }, { 400, left, 0.06f } } },
        { "Pong rev.", pongRev, { { 100, right, -0.479f }, { 200, left, -0.235f }, { 300, right, -0.116f }, { 400, left, -0.057f } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EngineHarness engine;
        ReferenceSetUp (engine, row.mode);
        const auto out = engine.Render (Impulse (480, StereoFrame { 0.5f, 0.0f }));

        for (const auto& echo : row.echoes)
            EXPECT_NEAR (out[(size_t) echo.frame][echo.channel], echo.value, 0.005f) << "frame " << echo.frame;

        // Between the echoes only the small tails of the leak and the high-pass.
        for (size_t i = 0; i < out.size(); ++i)
        {
            for (int channel : { left, right })
            {
                const bool isEcho = std::any_of (row.echoes.begin(), row.echoes.end(), [&] (const Echo& e)
                                                 { return (size_t) e.frame == i && e.channel == channel; });
                const float tail = isEcho ? 0.0f : std::abs (out[i][channel]);
                ASSERT_LT (tail, 0.01f) << "frame " << i << " channel " << channel;
            }
        }

        if (row.mode == stereo || row.mode == stereoRev)
        {
            for (const auto& frame : out)
                ASSERT_EQ (frame[right], 0.0f);
        }
    }
}

TEST (DelayNetworkTest, WidthZeroGivesBothOutputsTheAverageOfTheTaps)
{
    EngineHarness wide, narrow;
    ReferenceSetUp (wide, stereo);
    ReferenceSetUp (narrow, stereo);
    narrow.Set (&EngineControls::stereo, 0.0f);

    const auto input = Impulse (300, StereoFrame { 0.5f, 0.0f });
    const auto apart = wide.Render (input);
    const auto together = narrow.Render (input);

    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (together[i][left], together[i][right]) << i;
        ASSERT_EQ (together[i][left], 0.5f * apart[i][left]) << i;
    }
    EXPECT_LT (together[100][left], -0.2f);
}

TEST (DelayNetworkTest, MixEndsGiveOnlyTheDryOrOnlyTheWetSignal)
{
    Noise noise;
    std::vector<StereoFrame> loud (2000);
    for (auto& frame : loud)
        frame = StereoFrame { noise.Next (19.5f), noise.Next (19.5f) }; // within the frame loop's clamp

    // All dry: the input, whatever the echoes do.
    EngineHarness dry;
    ReferenceSetUp (dry, pingpong);
    dry.Set (&EngineControls::mix, 0.0f);
    const auto dryOut = dry.Render (loud);
    for (size_t i = 0; i < loud.size(); ++i)
    {
        ASSERT_EQ (dryOut[i][left], loud[i][left]) << i;
        ASSERT_EQ (dryOut[i][right], loud[i][right]) << i;
    }

    // All wet: nothing before the first echo, and never more than the saturation allows.
    EngineHarness wet;
    ReferenceSetUp (wet, pingpong);
    const auto wetOut = wet.Render (loud);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ (wetOut[i][left], 0.0f) << i;
    for (const auto& frame : wetOut)
        ASSERT_LE (std::max (std::abs (frame[left]), std::abs (frame[right])), 1.0f);
    EXPECT_GT (std::abs (wetOut[150][left]), 0.01f);
}

TEST (DelayNetworkTest, TheChorusStartsAtItsThreshold)
{
    struct Row
    {
        float chorus;
        bool modulated;
    };
    for (const Row row : { Row { 0.0019f, false }, Row { 0.002f, true }, Row { 1.0f, true } })
    {
        EngineHarness engine;
        engine.Set (&EngineControls::chorus, row.chorus);
        engine.RenderSilence (100);
        EXPECT_EQ (engine.View().chorusPhaseA > 0.0f, row.modulated) << row.chorus;
        EXPECT_EQ (engine.View().chorusPhaseB > 0.0f, row.modulated) << row.chorus;
    }
}

TEST (DelayNetworkTest, TheChorusDelaysTheEchoByUpToAFiftiethOfASecond)
{
    // At full depth the offset starts at 2 · 441 frames, so the 100-frame echo comes about
    // 882 frames late, with nothing left at the unmodulated place.
    EngineHarness engine;
    ReferenceSetUp (engine, stereo);
    engine.Set (&EngineControls::feedback, 0.0f);
    engine.Set (&EngineControls::chorus, 1.0f);
    const auto out = engine.Render (Impulse (1200, StereoFrame { 0.5f, 0.0f }));

    size_t loudest = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs (out[i][left]) > std::abs (out[loudest][left]))
            loudest = i;

    EXPECT_GE (loudest, 975u);
    EXPECT_LE (loudest, 990u);
    EXPECT_LT (out[loudest][left], -0.3f);
    EXPECT_LT (std::abs (out[100][left]), 0.01f);
}

TEST (DelayNetworkTest, TheChorusFollowsItsKnobAndTheRateFromTheNextFrame)
{
    // The chorus is worked out for runs of frames ahead; a change in the middle of a run must
    // still reach the very next frame.
    EngineHarness engine;
    engine.Set (&EngineControls::chorus, 0.3f);
    engine.RenderSilence (1005);

    const auto before = engine.View();
    engine.Set (&EngineControls::chorus, 0.8f);
    engine.Process();
    const double depth = (double) (0.8f * 0.01f) * 44100.0;
    EXPECT_NEAR (engine.View().chorusOffsets[0], (1.0 + std::cos ((double) before.chorusPhaseA)) * depth, 1.0e-4 * depth);
    EXPECT_NEAR (engine.View().chorusOffsets[1], (1.0 + std::sin ((double) before.chorusPhaseB)) * depth, 1.0e-4 * depth);

    // A new rate, with no request for an update, changes the oscillators' step per frame.
    engine.RenderSilence (7);
    const float phaseA = engine.View().chorusPhaseA, phaseB = engine.View().chorusPhaseB;
    engine.SetSampleRate (96000.0);
    engine.Process();
    const auto step = (float) ((44100.0 / 96000.0) * (double) (32.0f * 0.0000018f));
    EXPECT_EQ (engine.View().chorusPhaseA, WrapOscillatorPhases (phaseA + step));
    EXPECT_EQ (engine.View().chorusPhaseB, WrapOscillatorPhases (phaseB + 0.973f * step));
}

TEST (DelayNetworkTest, AConstantInputLeavesNoLastingOffset)
{
    EngineHarness engine;
    ReferenceSetUp (engine, stereo);
    engine.Set (&EngineControls::feedback, 0.5f);
    engine.Set (&EngineControls::units, 0.0f); // sixteenths at 120 BPM: 22050 and 16537 frames

    const auto out = engine.Render (std::vector<StereoFrame> (44100 * 8, StereoFrame { 0.5f, 0.5f }));

    float peakFirstSecond = 0.0f;
    for (size_t i = 0; i < 44100; ++i)
        peakFirstSecond = std::max (peakFirstSecond, std::abs (out[i][left]));
    EXPECT_GT (peakFirstSecond, 0.3f); // the step itself does echo

    float peakLastSecond = 0.0f;
    for (size_t i = out.size() - 44100; i < out.size(); ++i)
        peakLastSecond = std::max ({ peakLastSecond, std::abs (out[i][left]), std::abs (out[i][right]) });
    EXPECT_LT (peakLastSecond, 0.01f);

    // The leak, not only the high-pass after it, lets the re-integrated offset go.
    EXPECT_LT (std::abs (engine.View().integratorState[left]), 1.0e-3f);
    EXPECT_LT (std::abs (engine.View().integratorState[right]), 1.0e-3f);
}

TEST (DelayNetworkTest, LengthsBeyondTheRingWrapOntoIt)
{
    // 16 s at 96 kHz is 1536000 frames, heard as 1536000 − 2^20 = 487424.
    EngineHarness engine (96000.0, false);
    engine.Set (&EngineControls::units, ChoiceValue (2, 6));
    engine.Set (&EngineControls::timeA, 1.0f);
    engine.Set (&EngineControls::mix, 1.0f);
    engine.Set (&EngineControls::feedback, 0.0f);
    engine.Set (&EngineControls::stereo, 1.0f);
    engine.Set (&EngineControls::mode, ChoiceValue (stereo, 10));

    const auto out = engine.Render (Impulse (487424 + 100, StereoFrame { 0.5f, 0.0f }), 4096);
    EXPECT_LT (out[487424][left], -0.4f);
    for (size_t i = 1; i < 487424; ++i)
        ASSERT_LT (std::abs (out[i][left]), 0.01f) << i;
}

TEST (DelayNetworkTest, LinkModeRunsBothLinesOnTheAKnob)
{
    EngineHarness engine;
    ReferenceSetUp (engine, link);
    engine.Set (&EngineControls::timeB, TimeValue (3.0f)); // ignored in "Link A-B"
    const auto out = engine.Render (Impulse (150, StereoFrame { 0.5f, 0.5f }));

    EXPECT_NEAR (out[100][left], -0.479f, 0.005f);
    EXPECT_EQ (out[100][left], out[100][right]);
}
} // namespace
