// Editor-style knob changes (the value written, then an update requested) hammered against an
// audio thread that never pauses. Every change must reach the engine's next update: a request
// wiped between its reading and its clearing would leave the engine on the old value until the
// periodic update, 65536 frames later. Built to be run under ThreadSanitizer as well.
#include "../BareEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvex::test
{
namespace
{
/** An engine that reads one knob at each control update, and counts its frames. */
class KnobReader final : public BareEffect
{
public:
    KnobReader()
    {
        knob = new juce::AudioParameterFloat (juce::ParameterID { "knob", 1 }, "Knob",
                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
        addParameter (knob);
    }

    void UpdateControls() override { seen.store (knob->get(), std::memory_order_relaxed); }

    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override
    {
        framesDone.fetch_add (1, std::memory_order_release);
        return input;
    }

    juce::AudioParameterFloat* knob = nullptr;
    std::atomic<float> seen { -1.0f };
    std::atomic<juce::int64> framesDone { 0 };
};

/** Blocks of a few frames, so that update requests land at every point of the loop. */
void ProcessUntilStopped (KnobReader& engine, const std::atomic<bool>& keepGoing)
{
    juce::AudioBuffer<float> buffer (2, 3);
    juce::MidiBuffer midi;

    while (keepGoing.load (std::memory_order_relaxed))
    {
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
            engine.knob->setValueNotifyingHost (last);
            engine.controlUpdatePending = true;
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
}
} // namespace
} // namespace halvex::test
