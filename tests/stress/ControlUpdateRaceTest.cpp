// Knob changes hammered against an audio thread that never pauses, from both of a host's roads at
// once: the message thread (the editor, a host's controls) and the audio thread itself (changes
// delivered with a block). Each change raises its own update request; every change must reach
// the engine's next update: a request wiped between its reading and its clearing would leave the
// engine on the old value until the periodic update, 65536 frames later. Built to be run under
// ThreadSanitizer as well.
#include "../../base/AudioParameterFloatTolvane.h"
#include "../BareEffect.h"
#include "../HostView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvex::test
{
namespace
{
using Parameter = juce::AudioParameterFloatTolvane;

/** An engine that reads two knobs at each control update, and counts its frames. One knob is
    turned from the message thread, the other by the host before each block, as a VST3 wrapper
    hands over a block's changes. */
class KnobReader final : public BareEffect
{
public:
    KnobReader()
    {
        for (auto** knob : { &messageKnob, &blockKnob })
        {
            *knob = new Parameter (*knob == messageKnob ? "message" : "block", "Knob", 0.0f, 1.0f, 0.0f, Parameter::Linear, "");
            (*knob)->RaiseOnChange (controlUpdatePending);
            addParameter (*knob);
        }
    }

    void UpdateControls() override
    {
        seen.store (messageKnob->get(), std::memory_order_relaxed);
        blockKnobAtUpdate = blockKnob->get();
    }

    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override
    {
        if (firstFrameOfBlock && ! juce::exactlyEqual (blockKnobAtUpdate, blockKnob->get()))
            ++blocksPlayedWithAnOldValue;
        firstFrameOfBlock = false;

        framesDone.fetch_add (1, std::memory_order_release);
        return input;
    }

    Parameter* messageKnob = nullptr;
    Parameter* blockKnob = nullptr;
    std::atomic<float> seen { -1.0f };
    std::atomic<juce::int64> framesDone { 0 };

    // The audio thread's own.
    bool firstFrameOfBlock = false;
    float blockKnobAtUpdate = -1.0f;
    int blocksPlayedWithAnOldValue = 0;
};

/** Blocks of a few frames, so that update requests land at every point of the loop; each block
    comes with a new value of the block knob, set by the host before the block. */
void ProcessUntilStopped (KnobReader& engine, const std::atomic<bool>& keepGoing)
{
    juce::AudioBuffer<float> buffer (2, 3);
    juce::MidiBuffer midi;
    int block = 0;

    while (keepGoing.load (std::memory_order_relaxed))
    {
        AsHostSees (*engine.blockKnob).setValue ((float) (++block % 4096) / 4096.0f);
        engine.firstFrameOfBlock = true;
        buffer.clear();
        engine.processBlock (buffer, midi);
    }
}

TEST (ControlUpdateRaceTest, EveryKnobChangeReachesTheNextUpdate)
{
    constexpr int bursts = 20000;
    constexpr int changesPerBurst = 4; // a drag: the next change lands while the last is pending

    KnobReader engine;
    engine.setPlayConfigDetails (2, 2, 48000.0, 3);
    engine.prepareToPlay (48000.0, 3);

    std::atomic<bool> keepGoing { true };
    std::thread audioThread ([&] { ProcessUntilStopped (engine, keepGoing); });

    int lateChanges = 0;
    int step = 0;

    for (int burst = 0; burst < bursts; ++burst)
    {
        float last = 0.0f;
        juce::int64 framesAtLastRequest = 0;

        for (int change = 0; change < changesPerBurst; ++change)
        {
            // Distinct values that a float holds exactly, so that equality means this change.
            last = (float) (++step % 65536) / 65536.0f;
            engine.messageKnob->setValueNotifyingHost (last);
            framesAtLastRequest = engine.framesDone.load (std::memory_order_acquire);
        }

        // The frame under way may have looked for a request before this one; the frame after it
        // cannot miss it.
        while (engine.framesDone.load (std::memory_order_acquire) < framesAtLastRequest + 2)
            std::this_thread::yield();

        if (! juce::exactlyEqual (engine.seen.load (std::memory_order_relaxed), last))
            ++lateChanges;
    }

    keepGoing = false;
    audioThread.join();

    EXPECT_EQ (lateChanges, 0) << "of " << bursts << " last changes, these had not reached the engine's next update";
    EXPECT_EQ (engine.blocksPlayedWithAnOldValue, 0) << "blocks whose first frame played before the block's change";
}
} // namespace
} // namespace halvex::test
