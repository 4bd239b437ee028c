// What an LV2 host sends with a frame time inside a run (a parameter change, a transport
// position) is heard from that frame: a run with the event at frame k plays as two runs, the second
// starting at k with the change before it.
#include "Lv2TestHost.h"

#include "../host/BundlePaths.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvex::test
{
namespace
{
constexpr double eventsRate = 48000.0;
const juce::String mixProperty ("https://www.tolvane.com/plugins/halvex-delay:mix");

juce::AudioBuffer<float> Noise (int numFrames)
{
    juce::AudioBuffer<float> audio (2, numFrames);
    juce::Random random (11);
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

/** A host playing "Dub Reggae 1" at 120 BPM that has played `audio` in runs of `runLength`. */
std::unique_ptr<Lv2TestHost> Playing (juce::AudioBuffer<float>& audio, int runLength)
{
    auto host = std::make_unique<Lv2TestHost> (lv2Bundle.File(), eventsRate);
    host->ApplyPreset ("Dub Reggae 1", true);
    host->SendPosition (0, 120.0, 4.0f, 1.0f);
    host->Render (audio, runLength);
    return host;
}

int FirstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                return i;
    return -1;
}

TEST (Lv2EventTest, AParameterSetIsHeardFromItsFrame)
{
    constexpr int runLength = 512, runsBefore = 20;
    for (const int frame : { 0, 1, 100, 511 })
    {
        const auto input = Noise (runLength * (runsBefore + 4));
        const int at = runsBefore * runLength;

        // The change sent with the run, at its frame.
        auto audio = input;
        juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, at);
        auto host = Playing (before, runLength);
        host->SendPatchSet (frame, mixProperty, 1.0f);
        host->Render (audio, runLength, at);

        // The run cut in two at that frame, the change sent at the second's start.
        auto expected = input;
        juce::AudioBuffer<float> referenceBefore (expected.getArrayOfWritePointers(), 2, 0, at);
        auto reference = Playing (referenceBefore, runLength);
        if (frame > 0)
            reference->Run (expected, at, frame);
        reference->SendPatchSet (0, mixProperty, 1.0f);
        reference->Run (expected, at + frame, runLength - frame);
        reference->Render (expected, runLength, at + runLength);

        // And without any change, to see where it was heard.
        auto unchanged = input;
        Playing (unchanged, runLength);

        std::cout << "mix set at frame " << frame << " of a run: heard from frame " << FirstDifference (audio, unchanged) - at << "\n";
        EXPECT_EQ (FirstDifference (audio, expected), -1) << "at " << frame;
        EXPECT_EQ (FirstDifference (audio, unchanged), at + frame) << "at " << frame;
    }
}

TEST (Lv2EventTest, APositionIsHeardFromItsFrame)
{
    // "Signal Delay 1 Beat": one echo a beat after each sound. A click before the change and
    // one after it; the tempo moves from 120 to 90 BPM at frame 300 of a run.
    constexpr int runLength = 512;
    juce::AudioBuffer<float> audio (2, runLength * 300);
    audio.clear();
    for (const int click : { 1000, 100000 })
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, click, 0.8f);
    auto expected = audio;

    Lv2TestHost host (lv2Bundle.File(), eventsRate);
    host.ApplyPreset ("Signal Delay 1 Beat", true);
    host.SendPosition (0, 120.0, 4.0f, 1.0f);
    constexpr int changeRun = 100, changeFrame = 300;
    for (int run = 0; run * runLength < audio.getNumSamples(); ++run)
    {
        if (run == changeRun)
            host.SendPosition (changeFrame, 90.0, 4.0f, 1.0f);
        host.Run (audio, run * runLength, runLength);
    }

    Lv2TestHost reference (lv2Bundle.File(), eventsRate);
    reference.ApplyPreset ("Signal Delay 1 Beat", true);
    reference.SendPosition (0, 120.0, 4.0f, 1.0f);
    const int at = changeRun * runLength + changeFrame;
    reference.Run (expected, 0, at); // one long run up to the change, and the rest from it on
    reference.SendPosition (0, 90.0, 4.0f, 1.0f);
    reference.Render (expected, runLength, at);

    EXPECT_EQ (FirstDifference (audio, expected), -1);

    const auto firstEchoAfter = [&] (int click)
    {
        for (int i = click + 1; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-6f)
                return i - click;
        return -1;
    };
    EXPECT_EQ (firstEchoAfter (1000), 24000);   // a beat at 120 BPM
    EXPECT_EQ (firstEchoAfter (100000), 32000); // a beat at 90 BPM
}

TEST (Lv2EventTest, EventsOutOfOrderOrPastTheRunTakeEffectWhereTheRunHasGotTo)
{
    constexpr int runLength = 512;
    const auto input = Noise (runLength * 40);
    const int at = 30 * runLength;

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> sent; // frame, mix
        std::vector<std::pair<int, float>> meant;
    };
    const Case cases[] {
        { "out of order", { { 300, 0.9f }, { 100, 0.1f } }, { { 300, 0.9f }, { 300, 0.1f } } },
        { "past the run", { { 200, 0.9f }, { 5000, 0.1f } }, { { 200, 0.9f }, { runLength, 0.1f } } },
        { "not a number", { { 200, 0.9f }, { 250, std::numeric_limits<float>::quiet_NaN() } }, { { 200, 0.9f } } },
        { "out of range", { { 200, 7.0f } }, { { 200, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        auto audio = input;
        juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, at);
        auto host = Playing (before, runLength);
        for (const auto& [frame, mix] : c.sent)
            host->SendPatchSet (frame, mixProperty, mix);
        host->Render (audio, runLength, at);

        auto expected = input;
        juce::AudioBuffer<float> referenceBefore (expected.getArrayOfWritePointers(), 2, 0, at);
        auto reference = Playing (referenceBefore, runLength);
        int played = 0;
        for (const auto& [frame, mix] : c.meant)
        {
            if (frame > played)
                reference->Run (expected, at + played, frame - played);
            played = frame;
            reference->SendPatchSet (0, mixProperty, mix);
        }
        reference->Run (expected, at + played, runLength - played); // an empty run if none is left
        reference->Render (expected, runLength, at + runLength);

        EXPECT_EQ (FirstDifference (audio, expected), -1) << c.what;
    }
}

TEST (Lv2EventTest, AHostsTempoAndMetreOnPortsKeepTheSixteenths)
{
    // A pedalboard host that sends no positions: 90 BPM in 3/4 on the designated ports. Four
    // sixteenths of a three-beat bar at 90 BPM: 96000 / 4 frames.
    juce::AudioBuffer<float> audio (2, 60000);
    audio.clear();
    audio.setSample (0, 100, 0.8f);
    audio.setSample (1, 100, 0.8f);

    Lv2TestHost host (lv2Bundle.File(), eventsRate, Lv2TestHost::None());
    host.ApplyPreset ("Signal Delay 1 Beat", false);
    host.SetPort ("bpm", 90.0f);
    host.SetPort ("beats_per_bar", 3.0f);
    host.Render (audio, 256);

    for (int i = 101; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > 1.0e-6f)
        {
            EXPECT_EQ (i - 100, 24000);
            return;
        }
    FAIL() << "no echo";
}

} // namespace
} // namespace halvex::test
