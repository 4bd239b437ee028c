// Silent input through an engine whose echoes have died out to the last bit costs next to
// nothing, and the sound that follows is the sound the frames worked through one by one give, to
// the bit: the oscillators (chorus, sweep) moved on all the same, and a knob or the tempo moved
// in the silence is heard as it would have been.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace halvex::test;

namespace silence_test
{
constexpr double rate = 48000.0;

/** Restores the engine's default when a test ends. */
struct SkipSilence
{
    explicit SkipSilence (bool skip) { DelayEngine::SkipSilenceAtRest (skip); }
    ~SkipSilence() { DelayEngine::SkipSilenceAtRest (true); }
};

struct Render
{
    std::vector<StereoFrame> frames;
    bool rested = false;
};

using Setting = std::function<void (EngineHarness&)>;

/** Noise, silence until well after the echoes end (with the mix and the tempo moved in it), then
    noise again and its echoes. */
Render Play (const Setting& setting, int blockSize, bool skip)
{
    const SkipSilence way (skip);
    EngineHarness engine (rate);
    setting (engine);
    engine.Settle();

    Render render;
    const auto add = [&render] (const std::vector<StereoFrame>& out) { render.frames.insert (render.frames.end(), out.begin(), out.end()); };
    add (engine.Render (NoiseFor (24000, 5u), blockSize));
    add (engine.RenderSilence (60 * (int) rate));
    render.rested = engine.View().atRest;

    engine.Set (&EngineControls::mix, engine.Get (&EngineControls::mix) - 0.05f);
    add (engine.Render (std::vector<StereoFrame> (12345), blockSize));
    engine.playHead.bpm = 118.0; // the lengths glide a little
    add (engine.Render (std::vector<StereoFrame> (54321), blockSize));
    add (engine.Render (NoiseFor (24000, 6u), blockSize));
    add (engine.RenderSilence (2 * (int) rate));
    return render;
}

struct Row
{
    const char* name;
    Setting setting;
};

/** Settings whose echoes reach exact zeros within the minute: without modulation, without
    feedback, with the chorus and the sweep (heard, with the compressor; and unheard). (A boosting
    equaliser can keep its last bits circling just above the smallest normal float, where
    denormals are flushed, for good: such settings never rest, and lose nothing by it.) */
std::vector<Row> Rows()
{
    const auto program = [] (int index) -> Setting { return [index] (EngineHarness& e) { e.LoadProgram (index); }; };
    return { { "Default", program (0) },
             { "Signal Delay 1 Beat", program (12) },
             { "Spacy Modulator", program (13) },
             { "chorus, and the sweep unheard, short echoes", [] (EngineHarness& e)
               {
                   e.Set (&EngineControls::feedback, 0.2f);
                   e.Set (&EngineControls::chorus, 0.6f);
                   e.Set (&EngineControls::lfoAmnt, 0.7f);
                   e.Set (&EngineControls::lfoSped, 0.9f);
               } } };
}

class SilenceTest : public testing::TestWithParam<size_t>
{
};

TEST_P (SilenceTest, SoundAfterARestIsTheSoundOfEveryFrameWorkedThrough)
{
    const auto row = Rows()[GetParam()];
    for (const int blockSize : { 1, 64, 512, 4096 })
    {
        SCOPED_TRACE (std::string (row.name) + ", blocks of " + std::to_string (blockSize));
        const auto skipped = Play (row.setting, blockSize, true);
        const auto workedThrough = Play (row.setting, blockSize, false);
        EXPECT_TRUE (skipped.rested) << "the engine came to rest";
        EXPECT_FALSE (workedThrough.rested);
        EXPECT_TRUE (SameBits (skipped.frames, workedThrough.frames));
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, SilenceTest, testing::Range<size_t> (0, 4));

TEST (SilenceRestTest, EchoesThatNeverDieOutKeepTheEngineWorking)
{
    // A loop that holds itself up, and a sound that comes back before a whole ring of silence.
    EngineHarness endless (rate);
    endless.Set (&EngineControls::feedback, 1.0f);
    endless.Render (NoiseFor (4800, 7u));
    endless.RenderSilence (60 * (int) rate);
    EXPECT_FALSE (endless.View().atRest);

    EngineHarness interrupted (rate);
    interrupted.Set (&EngineControls::feedback, 0.0f);
    interrupted.Render (NoiseFor (4800, 8u));
    interrupted.RenderSilence ((int) ring::size - 10000);
    interrupted.Process (StereoFrame { 0.25f, 0.0f });
    interrupted.RenderSilence (20000);
    EXPECT_FALSE (interrupted.View().atRest) << "rest waits for a whole ring of silence";
}
} // namespace silence_test
