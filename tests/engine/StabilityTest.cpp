/*
 * Drives the delay engine through a minute of noise at twenty times full scale with feedback at 1,
 * once per mode and once each with and without the compressor, chorus, swept equaliser and filters
 * in the loop. Every output sample must be finite, and the loudest must lie within 1 but above
 * 0.1. The integrator state must also still be finite at the end.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace halvex::test;

namespace
{
/** Mode index, and whether compressor, chorus, swept equaliser and filters are all in the loop. */
class StabilityTest : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P (StabilityTest, AMinuteOfLoudNoiseAtFullFeedbackStaysFiniteAndBounded)
{
    const auto [mode, withProcessors] = GetParam();

    EngineHarness engine;
    // ChoiceValue spreads the ten modes evenly over 0..1, so mode 3 sets 3 / 9 ≈ 0.333.
    engine.Set (&EngineControls::mode, ChoiceValue (mode, 10));
    engine.Set (&EngineControls::feedback, 1.0f);
    engine.Set (&EngineControls::input, 1.0f);
    engine.Set (&EngineControls::mix, 1.0f); // all wet: the saturation bounds every output sample by 1
    engine.Set (&EngineControls::stereo, 1.0f);
    engine.Set (&EngineControls::units, ChoiceValue (3, 6));
    engine.Set (&EngineControls::timeA, 0.3f);
    engine.Set (&EngineControls::timeB, 0.7f);
    if (withProcessors)
    {
        engine.Set (&EngineControls::comp, 1.0f);
        engine.Set (&EngineControls::chorus, 1.0f);
        engine.Set (&EngineControls::eqBoost, 1.0f);
        engine.Set (&EngineControls::lfoAmnt, 1.0f);
        engine.Set (&EngineControls::lfoSped, 1.0f);
        engine.Set (&EngineControls::hpFreq, 0.3f);
        engine.Set (&EngineControls::lpFreq, 0.5f);
    }

    // Each mode gets its own seed, so the modes hear different noise, yet every run of a case
    // hears the same noise.
    Noise noise (42u + (juce::uint32) mode);
    std::vector<StereoFrame> block (512);
    float peak = 0.0f;

    // 60 × 44100 = 2646000 frames in blocks of 512 takes 5168 blocks, which is 16 frames over the
    // minute.
    for (int done = 0; done < 60 * 44100; done += (int) block.size())
    {
        // Next (20.0f) draws from −20 … +20, far beyond full scale, so the saturation is kept
        // working throughout.
        for (auto& frame : block)
            frame = StereoFrame { noise.Next (20.0f), noise.Next (20.0f) };

        const auto out = engine.Render (block);
        for (size_t i = 0; i < out.size(); ++i)
        {
            for (const float sample : { out[i][0], out[i][1] })
            {
                // ASSERT stops the test at the first bad sample instead of flooding the log, and
                // the message names its frame.
                ASSERT_TRUE (std::isfinite (sample)) << "frame " << done + (int) i;
                peak = std::max (peak, std::abs (sample));
            }
        }
    }

    EXPECT_LE (peak, 1.0f);
    // A lower bound keeps an engine that had gone silent from passing the bound of 1.
    EXPECT_GT (peak, 0.1f);
    // The output is bounded by the saturation even when the loop inside is not, so the state
    // itself is checked as well.
    EXPECT_TRUE (std::isfinite (engine.View().integratorState[0]) && std::isfinite (engine.View().integratorState[1]));
}

INSTANTIATE_TEST_SUITE_P (EveryMode, StabilityTest,
                          ::testing::Combine (::testing::Range (0, 10), ::testing::Bool()),
                          [] (const auto& test)
                          {
                              // Names each case, for example Mode3WithProcessors or Mode0Plain.
                              return "Mode" + std::to_string (std::get<0> (test.param))
                                     + (std::get<1> (test.param) ? "WithProcessors" : "Plain");
                          });
} // namespace
