// What a musician does through the host, through the built bundles: a value the host moves
// (automation, its own controls) is heard from the block it arrives with, and the tail the host
// is told covers the echoes.
#include "BundlePaths.h"
#include "../ImpulseRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

namespace halvex::test
{
namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> NoiseInput (int numFrames)
{
    juce::AudioBuffer<float> noise (2, numFrames);
    juce::Random random (1234);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            noise.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}

/** A value the host moves, and after how many frames from the block it arrives with the output
    first hears it. */
struct Move
{
    const char* id;
    float to;
    int heardAfter;
};

// At 120 BPM, 48 kHz and the default times, the lines are 24000 and 18000 frames long: a new
// feedback is written at once and comes back out of the shorter line.
const Move moves[] {
    { "mix", 1.0f, 0 },
    { "feedback", 0.9f, 18000 },
    { "time_a", 1.0f, 0 },
    { "lp_freq", 0.2f, 0 },
};

constexpr int moveAt = 30001; // inside a block for every block size tried
constexpr int renderFrames = moveAt + 18000 + 4096;

/** Noise through the plug-in from its defaults with the low-pass at 2 kHz, in blocks of
    `blockSize`; the host moves `move` before the block that holds frame `moveAt`. */
juce::AudioBuffer<float> Render (const Bundle& bundle, int blockSize, const Move* move)
{
    const auto plugin = Load (bundle, { rate, blockSize, 2 });
    plugin->SetParameter (*plugin->FindParameter ("lp_freq"), 0.5f);
    plugin->Settle();

    auto audio = NoiseInput (renderFrames);
    for (int start = 0; start < renderFrames; start += blockSize)
    {
        const int length = std::min (blockSize, renderFrames - start);
        if (move != nullptr && start <= moveAt && moveAt < start + length)
            plugin->SetParameter (*plugin->FindParameter (move->id), move->to);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin->Process (block);
    }
    return audio;
}

int FirstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (! juce::exactlyEqual (a.getSample (channel, i), b.getSample (channel, i)))
                return i;
    return -1;
}

class HostControlTest : public ::testing::TestWithParam<Bundle>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostControlTest, ::testing::Values (vst3Bundle, lv2Bundle), NameOfFormat);

// Any control update also takes a filter's glide the last step toward its knob, which a settled
// render leaves within a thousandth of it. So what a move changes is found against a render in
// which the host moved, at the same block, a knob that changes nothing heard (the speed of an
// equaliser sweep that is off).
const Move inaudible { "lfo_sped", 0.9f, 0 };

TEST_P (HostControlTest, AValueTheHostMovesIsHeardFromTheBlockItArrivesWith)
{
    const auto unmoved = Render (GetParam(), 512, nullptr);

    for (const int blockSize : { 1, 64, 512, 4096 })
    {
        const int blockStart = moveAt / blockSize * blockSize;
        const auto touched = Render (GetParam(), blockSize, &inaudible);
        EXPECT_GE (FirstDifference (unmoved, touched), blockStart);

        for (const auto& move : moves)
        {
            SCOPED_TRACE (std::string (move.id) + " in blocks of " + std::to_string (blockSize));
            const auto moved = Render (GetParam(), blockSize, &move);
            EXPECT_GE (FirstDifference (unmoved, moved), blockStart); // nothing before its block
            EXPECT_EQ (FirstDifference (touched, moved), blockStart + move.heardAfter);
        }
    }
}

//==============================================================================

/** A fresh instance through the VST3 bundle with `set` applied, its glides over. */
std::unique_ptr<host::HostedPlugin> Prepared (const std::function<void (host::HostedPlugin&)>& set)
{
    auto plugin = Load (vst3Bundle, { rate, 4096, 2 });
    set (*plugin);
    plugin->Settle();
    return plugin;
}

/** The tail the plug-in publishes once it has taken in the setting: asked after every stretch of
    silence until it has stood for longer than itself (an answer that fell waits that long for the
    echoes made before), or for a minute of audio when it is infinite. */
double SettledTail (host::HostedPlugin& plugin)
{
    double stood = 0.0, last = -1.0;
    for (int asked = 0; asked < 2000; ++asked)
    {
        const double chunk = std::clamp (std::isfinite (last) ? last / 8.0 : 8.0, 0.25, 8.0);
        plugin.ProcessSilence ((int) (chunk * rate));
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the worker publishes every few
        const double tail = plugin.Instance().getTailLengthSeconds();
        stood = juce::exactlyEqual (tail, last) ? stood + chunk : 0.0;
        last = tail;
        if (stood > (std::isfinite (tail) ? tail + 1.0 : 60.0))
            return tail;
    }
    ADD_FAILURE() << "the tail never settled";
    return last;
}

/** The tail must cover the ring without being more than four times it plus two seconds; a ring
    that has not ended after the render reports a tail at least that long (or infinite). Where
    the equaliser sweeps, the ring depends on where the sweep stands when the impulse comes, so
    it comes at several moments and the longest ring counts. */
void ExpectTailCoversTheRing (const std::string& setting, const std::function<void (host::HostedPlugin&)>& set)
{
    SCOPED_TRACE (setting);
    const double tail = SettledTail (*Prepared (set));
    const double seconds = std::isfinite (tail) ? std::clamp (1.5 * tail + 2.0, 30.0, 300.0) : 30.0;

    std::optional<double> longest = 0.0;
    for (const double wait : { 0.0, 1.3, 2.9, 4.1, 5.9, 7.3 })
    {
        const auto plugin = Prepared (set);
        plugin->ProcessSilence ((int) (wait * rate));
        const auto ring = MeasuredRing ([&] (juce::AudioBuffer<float>& block) { plugin->Process (block); },
                                        plugin->Settings().blockSize, rate, seconds);
        longest = ring.has_value() && longest.has_value() ? std::optional (std::max (*ring, *longest)) : std::nullopt;
        if (plugin->FindParameter ("lfo_amnt")->getValue() <= 0.0f) // no sweep: one moment is like any other
            break;
    }

    if (! longest.has_value())
    {
        EXPECT_GE (tail, seconds) << "the echoes have not ended";
        return;
    }
    EXPECT_GE (tail, *longest);
    EXPECT_LE (tail, 4.0 * *longest + 2.0);
}

// JUCE's LV2 hosting asks no plug-in for a tail (LV2 has no such property), so only VST3 here.
// One test a program, so that the long renders share the cores.
class ProgramTailTest : public testing::TestWithParam<int>
{
};

TEST_P (ProgramTailTest, TheTailAVst3HostIsToldCoversTheProgramsEchoes)
{
    const int program = GetParam();
    ASSERT_LT (program, Load (vst3Bundle)->ProgramNames().size());
    ExpectTailCoversTheRing ("program " + std::to_string (program), [program] (host::HostedPlugin& p) { p.SelectProgram (program); });
}

INSTANTIATE_TEST_SUITE_P (EveryProgram, ProgramTailTest, testing::Range (0, 15));

TEST (HostControlTest, TheTailOfLoudFeedbackCoversItsEchoesOrNeverEnds)
{
    const auto loud = [] (host::HostedPlugin& p)
    {
        p.SetParameter (*p.FindParameter ("feedback"), 0.95f);
        p.SetParameter (*p.FindParameter ("mix"), 1.0f);
    };
    ExpectTailCoversTheRing ("feedback 0.95, all wet", loud);
    EXPECT_TRUE (std::isinf (SettledTail (*Prepared (loud))));
}

// A host that loads a program or a project and at once asks how long to keep rendering (an
// export's tail, say) is told the new settings' tail, not the one before.
TEST (HostControlTest, TheTailIsTheNewSettingsFromTheFirstQuestion)
{
    constexpr int howlingMonster = 9, brightSlapBack = 3; // the one that sustains for good, and a short one
    const auto plugin = Load (vst3Bundle);
    ASSERT_EQ (plugin->ProgramNames()[howlingMonster], "Howling Monster");
    const double fresh = plugin->Instance().getTailLengthSeconds();
    ASSERT_TRUE (std::isfinite (fresh));

    plugin->Instance().setCurrentProgram (howlingMonster);
    EXPECT_TRUE (std::isinf (plugin->Instance().getTailLengthSeconds()));

    // The echoes of the endless loop are still in the lines: the longer answer stands.
    plugin->Instance().setCurrentProgram (brightSlapBack);
    EXPECT_TRUE (std::isinf (plugin->Instance().getTailLengthSeconds()));

    // A restored project, in an instance that has never played.
    plugin->Instance().setCurrentProgram (howlingMonster);
    const auto restored = Load (vst3Bundle);
    restored->LoadState (plugin->SaveState());
    EXPECT_TRUE (std::isinf (restored->Instance().getTailLengthSeconds()));
}
} // namespace
} // namespace halvex::test
