// The tail worked out for the knobs and the engine's clock against the echoes an impulse really
// leaves, rendered. The factory programs are checked through the built bundle (tests/host); here,
// settings drawn at random.
#include "EngineHarness.h"
#include "../ImpulseRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

using namespace halvex::test;

namespace
{
constexpr double rate = 48000.0;

using Setting = std::map<juce::String, float>;

/** A fresh engine with the setting, its filters' glides over. */
std::unique_ptr<EngineHarness> Prepared (const Setting& setting)
{
    auto engine = std::make_unique<EngineHarness> (rate);
    for (const auto& [id, value] : setting)
        engine->Set (KnobById (id.toStdString()), value);
    engine->RenderSilence (24000);
    return engine;
}

/** A host's block of audio through the engine. */
void Process (EngineHarness& engine, juce::AudioBuffer<float>& block)
{
    std::vector<StereoFrame> frames ((size_t) block.getNumSamples());
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = StereoFrame { block.getSample (0, (int) i), block.getSample (1, (int) i) };
    frames = engine.Render (frames, block.getNumSamples());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        block.setSample (0, (int) i, frames[i][0]);
        block.setSample (1, (int) i, frames[i][1]);
    }
}

bool Sweeps (const Setting& setting)
{
    return setting.at ("lfo_amnt") > 0.0f && std::abs (6.0f * setting.at ("eq_boost") - 3.0f) > 0.1f;
}

/** The tail never falls short of the ring. Where the equaliser
    sweeps, the ring depends on where the sweep stands when the impulse comes, so it comes at
    several moments and the longest ring counts. With `closely`, the tail is also at most four
    times the ring plus two seconds (the factory programs are held to that through the bundle). */
void ExpectTailCovers (const Setting& setting, bool closely = false)
{
    const double tail = Prepared (setting)->TailSeconds();
    const double seconds = std::isfinite (tail) ? std::clamp (1.5 * tail + 2.0, 30.0, 120.0) : 30.0;

    std::optional<double> longest = 0.0;
    for (const double wait : { 0.0, 1.3, 2.9, 4.1 })
    {
        const auto engine = Prepared (setting);
        engine->RenderSilence ((int) (wait * rate));
        const auto ring = MeasuredRing ([&] (juce::AudioBuffer<float>& block) { Process (*engine, block); },
                                        4096, rate, seconds);
        longest = ring.has_value() && longest.has_value() ? std::optional (std::max (*ring, *longest)) : std::nullopt;
        if (! Sweeps (setting))
            break;
    }

    if (! longest.has_value())
    {
        EXPECT_GE (tail, seconds) << "the echoes have not ended";
        return;
    }
    EXPECT_GE (tail, *longest);
    if (closely)
    {
        EXPECT_LE (tail, 4.0 * *longest + 2.0);
    }
}

/** The same 24 settings every run, drawn at random over every knob. */
std::vector<Setting> RandomSettings()
{
    static const char* const ids[] { "input", "stereo", "mix", "feedback", "time_a", "time_b", "mode", "units",
                                     "hp_freq", "lp_freq", "eq_boost", "eq_freq", "lfo_amnt", "lfo_sped", "chorus", "comp" };
    std::mt19937 random (20261214);
    std::uniform_real_distribution<float> knob (0.0f, 1.0f);
    std::vector<Setting> settings;

    for (int n = 0; n < 24; ++n)
    {
        Setting setting;
        for (const char* id : ids)
            setting[id] = knob (random);
        constexpr int shortUnits[] { 0, 1, 3 };                             // 16ths, tenths or ms:
        setting["units"] = 0.2f * (float) shortUnits[random() % 3];          // rings a render can hold
        setting["mode"] = (float) (random() % 5) / 9.0f;                     // the named modes
        setting["feedback"] = 0.9f * knob (random);                          // mostly rings that end
        if (n % 3 == 0)
            setting["lfo_amnt"] = 0.0f; // a third without a sweep
        settings.push_back (setting);
    }
    return settings;
}

// In four batches, so that the long renders share the cores.
class RandomTailTest : public testing::TestWithParam<int>
{
};

TEST_P (RandomTailTest, TheTailCoversTheRingOfSettingsDrawnAtRandom)
{
    const auto settings = RandomSettings();
    for (size_t n = (size_t) GetParam(); n < settings.size(); n += 4)
    {
        SCOPED_TRACE ("setting " + std::to_string (n));
        ExpectTailCovers (settings[n]);
    }
}

INSTANTIATE_TEST_SUITE_P (Batches, RandomTailTest, testing::Range (0, 4));

TEST (EchoTailTest, TheTailCoversTheRingOfLoudFeedback)
{
    ExpectTailCovers ({ { "feedback", 0.8f }, { "mix", 1.0f }, { "lfo_amnt", 0.0f }, { "eq_boost", 0.5f } }, true);
    ExpectTailCovers ({ { "feedback", 0.8f }, { "mix", 1.0f }, { "lp_freq", 0.3f }, { "lfo_amnt", 0.0f }, { "eq_boost", 0.5f } }, true);
}

TEST (EchoTailTest, NoEchoesNoTailAndALoopThatHoldsItselfUpNeverEnds)
{
    for (const auto& [id, value] : { std::pair { "mix", 0.0f }, std::pair { "input", 0.0f } })
        EXPECT_EQ (Prepared ({ { id, value } })->TailSeconds(), 0.0) << id;

    EXPECT_TRUE (std::isinf (Prepared ({ { "feedback", 1.0f } })->TailSeconds()));
}

TEST (EchoTailTest, TheTailFollowsTheHostsTempo)
{
    const Setting echoes { { "feedback", 0.5f }, { "mix", 1.0f } };
    const auto engine = Prepared (echoes);
    const double at120 = engine->TailSeconds();

    engine->playHead.bpm = 60.0; // sixteenths twice as long
    engine->Process();
    EXPECT_GT (engine->TailSeconds(), 1.8 * at120);
}
} // namespace
