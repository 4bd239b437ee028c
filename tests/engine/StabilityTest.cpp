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
    auto& params = engine.processor.params;
    engine.Set (params.mode, ChoiceValue (mode, 10));
    engine.Set (params.feedback, 1.0f);
    engine.Set (params.input, 1.0f);
    engine.Set (params.mix, 1.0f); // all wet: the saturation bounds every output sample by 1
    engine.Set (params.stereo, 1.0f);
    engine.Set (params.units, ChoiceValue (3, 6));
    engine.Set (params.timeA, 0.3f);
    engine.Set (params.timeB, 0.7f);
    if (withProcessors)
    {
        engine.Set (params.comp, 1.0f);
        engine.Set (params.chorus, 1.0f);
        engine.Set (params.eqBoost, 1.0f);
        engine.Set (params.lfoAmnt, 1.0f);
        engine.Set (params.lfoSped, 1.0f);
        engine.Set (params.hpFreq, 0.3f);
        engine.Set (params.lpFreq, 0.5f);
    }

    Noise noise (42u + (juce::uint32) mode);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int done = 0; done < 60 * 44100; done += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, noise.Next (20.0f));
            block.setSample (1, i, noise.Next (20.0f));
        }
        engine.processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float sample = block.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << "frame " << done + i;
                peak = std::max (peak, std::abs (sample));
            }
        }
    }

    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.1f);
    EXPECT_TRUE (std::isfinite (engine.View().integratorState[0]) && std::isfinite (engine.View().integratorState[1]));
}

INSTANTIATE_TEST_SUITE_P (EveryMode, StabilityTest,
                          ::testing::Combine (::testing::Range (0, 10), ::testing::Bool()),
                          [] (const auto& test)
                          {
                              return "Mode" + std::to_string (std::get<0> (test.param))
                                     + (std::get<1> (test.param) ? "WithProcessors" : "Plain");
                          });
} // namespace
