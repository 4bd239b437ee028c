// The engine computes its chorus and its equaliser's sweep for runs of frames ahead: four lanes
// wide on processors with AVX2 and two wide elsewhere, and with the chorus's taps read ahead
// where no frame of the run reads what an earlier one writes. It takes the frames themselves in
// runs, stage by stage, as far as the feedback lets it. None of it may change a bit of the
// sound, or a project would render differently from one machine, or one host, to the next.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace halvex::test;

namespace
{
/** Restores the default way of computing ahead when a test ends. */
struct ComputeAhead
{
    ComputeAhead (bool wide, bool readTaps)
    {
        ahead::UseWideLanes (wide);
        ahead::ReadTapsAhead (readTaps);
    }

    ~ComputeAhead()
    {
        ahead::UseWideLanes (true);
        ahead::ReadTapsAhead (true);
    }
};

std::vector<StereoFrame> RenderProgram (int program, bool wide, bool readTaps)
{
    const ComputeAhead way (wide, readTaps);
    EngineHarness engine (44100.0);
    engine.Settle();
    engine.LoadProgram (program);
    return engine.Render (ToneBurstAndClick (44100), 512);
}

TEST (ComputedAheadTest, WideAndNarrowLanesGiveTheSameRenders)
{
    if (! ahead::WideLanesAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

    // Every program; those with chorus or sweep exercise both kernels.
    for (int program = 0; program < 15; ++program)
        EXPECT_TRUE (SameFrames (RenderProgram (program, false, true), RenderProgram (program, true, true))) << program;
}

TEST (ComputedAheadTest, TapsReadAheadSoundLikeTapsReadFrameByFrame)
{
    // Long lines, where every run reads ahead; lines of a few frames at a low rate, where the
    // chorus reads what the run itself writes and must not read ahead; and lengths that jump
    // (a new tempo at a block's start, with no update) or glide under a run.
    enum class Then
    {
        newTempo,
        glide
    };
    struct Row
    {
        const char* name;
        double rate;
        int units;
        float time, chorus;
        Then then;
    };
    const Row rows[] {
        { "16ths, full chorus; a new tempo", 44100.0, 0, 2.0f, 1.0f, Then::newTempo },
        { "16ths, some chorus; a glide", 44100.0, 0, 3.0f, 0.3f, Then::glide },
        { "Msec at 8 kHz, 8 frames, least chorus", 8000.0, 3, 1.0f, 0.002f, Then::glide },
        { "Msec at 8 kHz, 16 frames, some chorus", 8000.0, 3, 2.0f, 0.05f, Then::glide },
        { "Msec at 8 kHz, 8 frames, full chorus", 8000.0, 3, 1.0f, 1.0f, Then::glide },
    };

    for (const auto& row : rows)
    {
        const auto render = [&row] (bool readTaps)
        {
            const ComputeAhead way (true, readTaps);
            EngineHarness engine (row.rate);
            engine.Set (&EngineControls::mode, ChoiceValue (2, 10));
            engine.Set (&EngineControls::feedback, 0.9f);
            engine.Set (&EngineControls::chorus, row.chorus);

            // From a second down to the row's length, a jump: the lengths then stand still.
            engine.Set (&EngineControls::units, ChoiceValue (2, 6));
            engine.Settle();
            engine.Set (&EngineControls::units, ChoiceValue (row.units, 6));
            engine.Set (&EngineControls::timeA, TimeValue (row.time));
            engine.Set (&EngineControls::timeB, TimeValue (row.time));

            Noise noise;
            std::vector<StereoFrame> input ((size_t) row.rate / 2);
            for (auto& frame : input)
                frame = StereoFrame { noise.Next (0.5f), noise.Next (0.5f) };
            auto out = engine.Render (input, 333);

            if (row.then == Then::newTempo)
                engine.playHead.bpm = 90.0;
            else
                engine.Set (&EngineControls::timeB, TimeValue (row.time + 0.1f));
            const auto more = engine.Render (input, 333);
            out.insert (out.end(), more.begin(), more.end());
            return out;
        };
        EXPECT_TRUE (SameFrames (render (false), render (true))) << row.name;
    }
}

TEST (ComputedAheadTest, RunsOfFramesSoundLikeFramesOneByOne)
{
    // Blocks of one frame are runs of one frame: every frame then has the control update a filter
    // glide asks for before it, and the stages take it alone. Longer blocks give the engine runs
    // to take stage by stage. Each setting meets a filter glide, a delay length that glides, and
    // a new tempo that moves the lengths at once, all at the same frames for every block size.
    using Setting = std::function<void (EngineHarness&)>;
    const auto program = [] (int index) -> Setting { return [index] (EngineHarness& e) { e.LoadProgram (index); }; };
    const auto shortLines = [] (float milliseconds, float chorus) -> Setting
    {
        // At 8 kHz, lines of 8 frames a millisecond: shorter than a run, and near the frames the
        // chorus reads ahead.
        return [milliseconds, chorus] (EngineHarness& e)
        {
            e.Set (&EngineControls::units, ChoiceValue (3, 6));
            e.Set (&EngineControls::timeA, TimeValue (milliseconds));
            e.Set (&EngineControls::timeB, TimeValue (milliseconds + 1.0f));
            e.Set (&EngineControls::feedback, 0.9f);
            e.Set (&EngineControls::chorus, chorus);
        };
    };
    struct Row
    {
        std::string name;
        double rate;
        Setting setting;
    };
    std::vector<Row> rows;
    for (int index = 0; index < 15; ++index)
        rows.push_back ({ "program " + std::to_string (index), 44100.0, program (index) });
    rows.push_back ({ "everything on", 48000.0, [] (EngineHarness& e)
                      {
                          for (const Knob knob : { &EngineControls::chorus, &EngineControls::eqBoost, &EngineControls::lfoAmnt, &EngineControls::lfoSped })
                              e.Set (knob, 1.0f);
                          e.Set (&EngineControls::comp, 0.8f);
                          e.Set (&EngineControls::feedback, 0.9f);
                      } });
    rows.push_back ({ "lines of 8 frames", 8000.0, shortLines (1.0f, 0.0f) });
    rows.push_back ({ "lines of 8 frames, chorus", 8000.0, shortLines (1.0f, 0.05f) });
    const float justBeyondTheChorusReach = (float) (ahead::frames + 8) / 8.0f;
    rows.push_back ({ "lines just beyond the chorus's reach ahead", 8000.0, shortLines (justBeyondTheChorusReach, 0.01f) });

    constexpr int segment = 3 * 4096; // a whole number of every block size
    Noise noise (3u);
    std::vector<StereoFrame> input ((size_t) segment);
    for (auto& frame : input)
        frame = StereoFrame { noise.Next (0.5f), noise.Next (0.5f) };

    for (const auto& row : rows)
    {
        const auto render = [&] (int blockSize)
        {
            EngineHarness engine (row.rate);
            engine.Settle();
            row.setting (engine);
            auto out = engine.Render (input, blockSize);
            const auto more = [&]
            {
                const auto next = engine.Render (input, blockSize);
                out.insert (out.end(), next.begin(), next.end());
            };

            engine.Set (&EngineControls::lpFreq, 0.4f);
            more();
            engine.Set (&EngineControls::hpFreq, 0.6f);
            engine.Set (&EngineControls::timeB, engine.Get (&EngineControls::timeB) + 0.01f);
            more();
            engine.playHead.bpm = 97.0;
            more();
            return out;
        };

        const auto oneByOne = render (1);
        for (const int blockSize : { 64, 512, 4096 })
            EXPECT_TRUE (SameFrames (oneByOne, render (blockSize))) << row.name << ", blocks of " << blockSize;
    }
}
} // namespace
