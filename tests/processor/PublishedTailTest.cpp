// The tail a host is told comes from a worker, and falls only once the echoes made before a change
// have had the new tail's length of audio to die away.
#include "../../effect/HalvexDelayAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

namespace
{
// These settings are shared by every case and differ only in feedback; the tests assert the tail
// ordering they rely on.
EchoTailSettings Echoes (float feedback)
{
    EchoTailSettings settings;
    settings.rate = 48000.0;
    settings.input = 0.68f;
    settings.mix = 1.0f;
    settings.feedback = feedback;
    settings.timeA = 0.2f;
    settings.timeB = 0.13f;
    settings.mode = 0.2f;
    settings.lpFreq = 1.0f;
    settings.eqBoost = 0.5f;
    settings.eqFreq = 0.5f;
    settings.lfoSped = 0.5f;
    return settings;
}

TEST (PublishedTailTest, AFallingTailHoldsTheLongerAnswerUntilTheNewOneHasHeldForItsOwnLength)
{
    const auto longer = Echoes (0.8f), shorter = Echoes (0.2f), shortest = Echoes (0.1f);
    const double longTail = EchoTailSeconds (longer), shortTail = EchoTailSeconds (shorter), shortestTail = EchoTailSeconds (shortest);
    ASSERT_GT (longTail, shortTail);
    ASSERT_GT (shortTail, shortestTail);

    // Publish takes settings and a time in seconds; Seconds is the answer a host would be given.
    PublishedTail tail;
    tail.Publish (longer, 0.0);
    EXPECT_EQ (tail.Seconds(), longTail);

    struct Step
    {
        const char* what;
        const EchoTailSettings& settings;
        double at;
        double shown;
    };
    // The fall to shortTail at 10 s is held until exactly 10 + shortTail, while a rise shows at
    // once. A second fall during a hold restarts it from that fall's time with the newer tail's
    // length: from 21 + 0.5 shortTail, it lasts until that plus shortestTail.
    const Step steps[] {
        { "the fall is held", shorter, 10.0, longTail },
        { "still held just before the new tail's length", shorter, 10.0 + 0.99 * shortTail, longTail },
        { "released after it", shorter, 10.0 + shortTail, shortTail },
        { "a rise shows at once", longer, 20.0, longTail },
        { "moving again holds the longest shown", shorter, 21.0, longTail },
        { "and a second move restarts the hold", shortest, 21.0 + 0.5 * shortTail, longTail },
        { "which ends after the last answer's length", shortest, 21.0 + 0.5 * shortTail + shortestTail, shortestTail },
    };
    for (const auto& step : steps)
    {
        tail.Publish (step.settings, step.at);
        EXPECT_EQ (tail.Seconds(), step.shown) << step.what;
    }
}

TEST (PublishedTailTest, AnEndlessTailStandsUntilTheFiniteOneHasHeld)
{
    // Full feedback gives an infinite tail, and the finite tail that follows still waits its own
    // length from the change at 5 s.
    const auto endless = Echoes (1.0f), finite = Echoes (0.3f);
    const double finiteTail = EchoTailSeconds (finite);
    PublishedTail tail;
    tail.Publish (endless, 0.0);
    ASSERT_TRUE (std::isinf (tail.Seconds()));

    tail.Publish (finite, 5.0);
    EXPECT_TRUE (std::isinf (tail.Seconds()));
    // At exactly 5 + finiteTail the new value shows, so the hold ends inclusively.
    tail.Publish (finite, 5.0 + finiteTail);
    EXPECT_EQ (tail.Seconds(), finiteTail);
}

TEST (PublishedTailTest, SettingsThatStayPutAreNotWorkedOutAgain)
{
    PublishedTail tail;
    tail.Publish (Echoes (0.5f), 0.0);
    // The count covers only tail computations made on the calling thread, so republishing
    // unchanged settings 100 times must add none.
    const int before = EchoTailEvaluationsOnThisThread();
    for (int i = 0; i < 100; ++i)
        tail.Publish (Echoes (0.5f), 0.01 * i);
    EXPECT_EQ (EchoTailEvaluationsOnThisThread(), before);
}

TEST (PublishedTailTest, AChangeOnTheAudioThreadIsLeftToTheWorkerAndAskingNeverWorksItOut)
{
    HalvexDelayAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    const double before = processor.getTailLengthSeconds();

    // Automation, on the thread that plays the blocks.
    int evaluationsThere = -1;
    // Processing runs on its own thread, so the evaluation count read inside covers that thread
    // alone.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        const int evaluations = EchoTailEvaluationsOnThisThread();
        processor.params.feedback->setValueNotifyingHost (0.8f); // a longer tail: shown as soon as worked out
        processor.processBlock (block, midi);
        // The count spans the change and the block after it, and must stay at zero.
        evaluationsThere = EchoTailEvaluationsOnThisThread() - evaluations;
    });
    audio.join();
    EXPECT_EQ (evaluationsThere, 0) << "the audio thread worked the tail out";

    const int evaluations = EchoTailEvaluationsOnThisThread();
    double after = before;
    // This polls for up to about five seconds (1000 waits of 5 ms) for the worker to publish; any
    // change of the value ends the wait.
    for (int wait = 0; wait < 1000 && juce::exactlyEqual (after, before); ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        after = processor.getTailLengthSeconds();
    }
    EXPECT_GT (after, before);
    // Polling only reads the published value, so this thread's count must not move.
    EXPECT_EQ (EchoTailEvaluationsOnThisThread(), evaluations) << "asked, the tail was worked out on the asking thread";
}

// A host that loads a program or a state, or sets a knob, and then asks how long to keep
// rendering gets the new answer, worked out by the call that changed the settings.
TEST (PublishedTailTest, AChangeOutsideTheAudioThreadIsAnsweredBeforeTheCallReturns)
{
    // A state with full feedback, saved once by a separate processor and restored by the second
    // case.
    const auto loudState = []
    {
        HalvexDelayAudioProcessor source;
        source.params.feedback->setValueNotifyingHost (1.0f);
        juce::MemoryBlock bytes;
        source.getStateInformation (bytes);
        return bytes;
    }();

    struct Case
    {
        const char* what;
        std::function<void (HalvexDelayAudioProcessor&)> change;
    };
    // Each case changes the settings by a different road: a program load, a state restore, or a
    // knob set from this thread.
    const Case cases[] {
        { "a program that sustains for good", [] (auto& p) { p.setCurrentProgram (9); } }, // "Howling Monster"
        { "a restored state with the feedback full", [&] (auto& p) { p.setStateInformation (loudState.getData(), (int) loudState.getSize()); } },
        { "the feedback knob turned full", [] (auto& p) { p.params.feedback->setValueNotifyingHost (1.0f); } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so no case starts from another's infinite tail.
        HalvexDelayAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        const double before = processor.getTailLengthSeconds();
        // The default settings must give a finite tail, or the check after the change would prove
        // nothing.
        ASSERT_TRUE (std::isfinite (before));

        // Asked the moment the call returns: the worker wakes only every few milliseconds.
        c.change (processor);
        // Read with no wait, so only an answer worked out inside the changing call can pass.
        EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds())) << c.what << ": " << processor.getTailLengthSeconds() << " s";
    }
}
} // namespace
