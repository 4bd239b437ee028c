// A host asks for the tail from a thread of its own while the audio thread plays the echoes of an
// impulse with a sweeping program's feedback moved at every block, as automation moves it. Every
// answer is read, never worked out, on the asking thread, and none falls short of the echoes still
// to come. Built to be run under ThreadSanitizer as well.
#include "../../effect/HalvexDelayAudioProcessor.h"
#include "../HostView.h"
#include "../ImpulseRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace halvex::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int spacyModulator = 13;

TEST (TailWhileKnobsMoveTest, EveryAnswerIsReadAtOnceAndCoversTheEchoesStillToCome)
{
    HalvexDelayAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setCurrentProgram (spacyModulator);
    ASSERT_GT (processor.params.lfoAmnt->get(), 0.0f) << "the equaliser sweeps";
    auto& feedback = AsHostSees (*processor.params.feedback);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int settle = 0; settle < 100; ++settle)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    processor.PublishTail();

    // The host asks as often as it can; the shortest answer after each number of blocks counts.
    constexpr int seconds = 60;
    constexpr int numBlocks = (int) (seconds * rate) / blockSize;
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> playing { true };
    std::vector<double> shortestAnswer ((size_t) numBlocks + 1, std::numeric_limits<double>::infinity());
    std::vector<int> timesAsked ((size_t) numBlocks + 1, 0);
    std::atomic<int> asked { 0 };
    int evaluationsWhileAsking = 0;
    std::thread host ([&]
    {
        const int before = EchoTailEvaluationsOnThisThread();
        while (playing.load())
        {
            const auto played = (size_t) blocksPlayed.load();
            shortestAnswer[played] = std::min (shortestAnswer[played], processor.getTailLengthSeconds());
            ++timesAsked[played];
            asked.fetch_add (1);
        }
        evaluationsWhileAsking = EchoTailEvaluationsOnThisThread() - before;
    });

    // The impulse, then silence, the feedback moved before every block.
    std::vector<float> peaks;
    for (int played = 0; played < numBlocks; ++played)
    {
        feedback.setValue (played % 2 == 0 ? 0.80f : 0.84f);
        block.clear();
        if (played == 0)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, 0, 1.0f);
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            peaks.push_back (std::max (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i))));
        blocksPlayed.store (played + 1);

        // Now and then the host gets its turn, however busy the machine.
        if (played % 50 == 0)
            for (const int before = asked.load(); asked.load() == before;)
                std::this_thread::yield();
    }
    playing.store (false);
    host.join();

    int lastLoud = 0;
    for (int i = 1; i < (int) peaks.size(); ++i)
        if (peaks[(size_t) i] >= ninetyDecibelsDown)
            lastLoud = i;
    ASSERT_LT (lastLoud, (int) ((seconds - 1) * rate)) << "the echoes end within the render";
    ASSERT_GT (lastLoud, (int) rate) << "the echoes ring for more than a second";

    EXPECT_EQ (evaluationsWhileAsking, 0);
    int blocksAskedAfter = 0;
    for (int played = 0; played <= numBlocks; ++played)
    {
        if (timesAsked[(size_t) played] == 0)
            continue;
        ++blocksAskedAfter;
        const double stillToCome = (double) (lastLoud - played * blockSize) / rate;
        ASSERT_GE (shortestAnswer[(size_t) played], stillToCome) << "asked after " << played << " blocks";
    }
    EXPECT_GT (blocksAskedAfter, numBlocks / 100) << "the host asked while the echoes played";
}
} // namespace
} // namespace halvex::test
