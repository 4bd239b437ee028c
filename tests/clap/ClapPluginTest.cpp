// What a CLAP host meets in the built .clap, beside what a VST3 host meets in the VST3 bundle
// through JUCE's hosting: the parameters and their texts, the ports, latency and tail, events
// heard from their frames, a host's modulation, the state shared with the VST3, the factory
// programs for a preset browser, and a clear refusal of whatever is wrong.
#include "ClapTestSupport.h"

#include "../host/BundlePaths.h"
#include "../host/FactoryProgramTable.h"

#include <PluginState.h>

#include <clap/ext/audio-ports.h>

#include <limits>

namespace halvex::test
{
namespace
{
// Sample rate for every render here, CLAP and VST3 alike, so frame positions and tails in frames
// compare directly.
constexpr double rate = 48000.0;

// Stereo noise with every sample in [-0.5, 0.5). The fixed seed makes each call of a given length
// return the same samples, so separate hosts can be fed identical input and compared bit for bit.
juce::AudioBuffer<float> Noise (int numFrames)
{
    juce::AudioBuffer<float> audio (2, numFrames);
    juce::Random random (23);
    // Frames outer, channels inner: the random draws are interleaved in this order, so swapping
    // the loops would give different, though still repeatable, noise.
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

// Index of the first frame where channel 0 or 1 differs, or -1 when every frame up to the shorter
// length matches. memcmp compares exact bits, so 0.0 against -0.0 counts as a difference. Both
// buffers need at least two channels.
int FirstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                return i;
    // Also -1 when either buffer is empty, since the loop never runs.
    return -1;
}

/** The VST3 bundle playing `input` at 120 BPM in 4/4 after `prepare` set it up. */
juce::AudioBuffer<float> Vst3Render (const juce::AudioBuffer<float>& input, const std::function<void (host::HostedPlugin&)>& prepare)
{
    auto plugin = Load (vst3Bundle, { rate, 512, 2 });
    // prepare runs before the transport is set and before any audio, so whatever state or
    // parameter it sets is in place from the first frame.
    prepare (*plugin);
    plugin->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    plugin->Transport().Start();
    // A copy, so the caller's input stays untouched for the other format's render.
    auto audio = input;
    plugin->Process (audio);
    return audio;
}

/** The .clap playing `input` at 120 BPM in 4/4 after `prepare` set it up. */
juce::AudioBuffer<float> ClapRender (const juce::AudioBuffer<float>& input, const std::function<void (clap_host::ClapHost&)>& prepare)
{
    // The third field false gives the stereo layout; the mono check below passes true for one
    // channel.
    clap_host::ClapHost host (clapFile, { rate, 512, false });
    prepare (host);
    host.SetTransport (120.0, 4, 4, true);
    auto audio = input;
    host.Render (audio, 512);
    // Every render through this helper also checks that the host saw no call on the wrong thread.
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
    return audio;
}

//==============================================================================
TEST (ClapParameterTest, TheSixteenAsTheVst3ShowsThemChoicesSteppedByPosition)
{
    clap_host::ClapHost host (clapFile);
    const auto vst3 = Load (vst3Bundle);
    const auto parameters = host.Parameters();
    // Asserted, so the loop below never reads parameterIds beyond the count the plug-in reports.
    ASSERT_EQ (parameters.size(), 16u);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& info = parameters[i];
        // parameterIds is in CLAP id order: the i-th string names the parameter whose CLAP id is
        // i, as the id check below requires.
        const juce::String id (parameterIds[i]);
        const auto& hosted = *vst3->FindParameter (id);
        // 0 for a continuous parameter, else the choice's count of positions. A choice's CLAP
        // range is 0 to positions - 1 in whole steps, a continuous one 0 to 1; e.g. 5 positions
        // give max_value 4 and the stepped flag.
        const int positions = ChoicePositionsOf (id);

        EXPECT_EQ (info.id, (clap_id) i);
        EXPECT_EQ (juce::String (info.name), hosted.getName (1024)) << id;
        EXPECT_EQ (info.min_value, 0.0) << id;
        EXPECT_EQ (info.max_value, positions == 0 ? 1.0 : positions - 1.0) << id;
        EXPECT_EQ (info.default_value, ClapValueOf (id, hosted.getDefaultValue())) << id;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, positions != 0) << id;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << id;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_MODULATABLE, 0u) << id;

        // A choice's texts at its positions' own values.
        for (const float normalised : { 0.0f, 0.2f, 0.44f, 0.5f, 0.81f, 1.0f })
        {
            // A choice is asked about at its position's own normalised value, position p giving p
            // / (positions - 1); e.g. position 2 of 5 is 2 / 4 = 0.5. So both formats are asked
            // about the same point; a continuous parameter uses the normalised value as it is.
            const float value = positions == 0 ? normalised : (float) ClapValueOf (id, normalised) / (float) (positions - 1);
            // The CLAP side takes the plain value (a position, or 0 to 1), the VST3 side the
            // normalised one; the two texts must be identical.
            EXPECT_EQ (host.Text (info.id, ClapValueOf (id, value)), hosted.getText (value, 1024).toStdString()) << id << " at " << value;
        }
    }
    EXPECT_EQ (host.Text (ClapIdOf ("mode"), 4.0), "Pong rev.");
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
}

TEST (ClapHostInterfaceTest, PortsLatencyAndTailAnswerAsTheVst3Does)
{
    clap_host::ClapHost host (clapFile);
    // The audio-ports interface the plug-in hands out; without it the asserts below could not run.
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*> (host.Extension (CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE (ports, nullptr);
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (&host.Plugin(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (&host.Plugin(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
    }
    EXPECT_EQ (host.Latency(), 0u);

    // One VST3 instance serves both cases, switching program by index, while each CLAP case gets
    // its own host.
    const auto vst3 = Load (vst3Bundle, { rate, 512, 2 });
    struct Case
    {
        const char* program;
        int index;
    };
    // The program names only label failures; index is both the CLAP preset key and the VST3
    // program number.
    for (const auto& c : { Case { "Dub Reggae 1", 4 }, Case { "Howling Monster", 9 } })
    {
        clap_host::ClapHost fresh (clapFile, { rate, 512, false });
        ASSERT_TRUE (fresh.LoadPreset (std::to_string (c.index)));
        vst3->Instance().setCurrentProgram (c.index);
        const double seconds = vst3->Instance().getTailLengthSeconds();
        // Seconds to frames: an infinite tail maps to the largest int32 value, otherwise rounded
        // up; e.g. 1.00001 s gives ceil(48000.48) = 48001 frames.
        const auto expected = std::isinf (seconds) ? (uint32_t) std::numeric_limits<int32_t>::max() : (uint32_t) std::ceil (seconds * rate);
        EXPECT_EQ (fresh.Tail(), expected) << c.program << ", " << seconds << " s through the VST3";
    }

    // And mono in, mono out, the VST3's other layout.
    clap_host::ClapHost mono (clapFile, { rate, 512, true });
    clap_audio_port_info_t info {};
    const auto* monoPorts = static_cast<const clap_plugin_audio_ports_t*> (mono.Extension (CLAP_EXT_AUDIO_PORTS));
    ASSERT_TRUE (monoPorts->get (&mono.Plugin(), 0, false, &info));
    EXPECT_EQ (info.channel_count, 1u);
    // An impulse of 4096 frames, eight 512-frame blocks, through the one-channel layout; besides
    // the port's channel count, only the thread check is asserted here.
    juce::AudioBuffer<float> audio (1, 4096);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    mono.Render (audio, 512);
    EXPECT_TRUE (NoCallOnTheWrongThread (mono));
}

//==============================================================================
TEST (ClapEventTest, ADryWetStepIsHeardFromItsFrame)
{
    const auto mix = ClapIdOf ("mix");
    // The event comes after 20 full blocks, at frame 20 * blockSize, e.g. 10240 for 512-frame
    // blocks.
    constexpr int runsBefore = 20;

    for (const int blockSize : { 512, 1024 })
        for (const int offset : blockSize == 512 ? std::vector<int> { 0, 1, 100, 511 } : std::vector<int> { 1, 700, 1023 })
        {
            // Three blocks follow the event's block start, so its effect has room to show.
            const auto input = Noise (blockSize * (runsBefore + 3));
            const int at = runsBefore * blockSize;
            // Each call builds a fresh host on the same noise and plays the same first 20 blocks;
            // step decides how the rest is cut, so the three renders can differ only from the
            // event's block on.
            const auto play = [&] (const std::function<void (clap_host::ClapHost&, juce::AudioBuffer<float>&)>& step)
            {
                clap_host::ClapHost host (clapFile, { rate, (uint32_t) blockSize, false });
                host.SetTransport (120.0, 4, 4, true);
                auto audio = input;
                for (int start = 0; start < at; start += blockSize)
                    host.Process (audio, start, blockSize);
                step (host, audio);
                EXPECT_TRUE (NoCallOnTheWrongThread (host));
                return audio;
            };

            // The Dry/wet event rides offset frames into the block starting at frame at.
            const auto heard = play ([&] (auto& host, auto& audio)
            {
                host.SendValue (mix, (uint32_t) offset, 1.0);
                for (int start = at; start < audio.getNumSamples(); start += blockSize)
                    host.Process (audio, start, blockSize);
            });
            // The block is split at the event's frame and the event sent at frame 0 of the second
            // part; with offset 0 there is no first part. A match with heard shows an in-block
            // event sounds exactly like a block cut at its frame.
            const auto cut = play ([&] (auto& host, auto& audio)
            {
                if (offset > 0)
                    host.Process (audio, at, offset);
                host.SendValue (mix, 0, 1.0);
                host.Process (audio, at + offset, blockSize - offset);
                for (int start = at + blockSize; start < audio.getNumSamples(); start += blockSize)
                    host.Process (audio, start, blockSize);
            });
            // No event at all, the baseline for where the change first sounds.
            const auto unchanged = play ([&] (auto& host, auto& audio)
            {
                for (int start = at; start < audio.getNumSamples(); start += blockSize)
                    host.Process (audio, start, blockSize);
            });

            // Printed for information only; the expectations follow.
            std::cout << "Dry/wet to 1 at offset " << offset << " of a " << blockSize << "-frame block: heard from offset "
                      << FirstDifference (heard, unchanged) - at << "\n";
            EXPECT_EQ (FirstDifference (heard, cut), -1) << offset << " in " << blockSize;
            // The change must first show exactly at its frame; e.g. offset 700 in 1024-frame
            // blocks gives 20480 + 700 = 21180.
            EXPECT_EQ (FirstDifference (heard, unchanged), at + offset) << offset << " in " << blockSize;
        }
}

TEST (ClapEventTest, AModulationIsHeardWithoutMovingTheKnobOrItsSavedValue)
{
    const auto input = Noise (48000);
    const auto mix = ClapIdOf ("mix");

    clap_host::ClapHost host (clapFile, { rate, 512, false });
    host.SetTransport (120.0, 4, 4, true);
    host.SendModulation (mix, 0, 0.7); // "Default"'s 0.3 + 0.7: all wet
    auto modulated = input;
    host.Render (modulated, 512);

    // The modulation leaves the parameter's own value at the default.
    EXPECT_NEAR (host.Value (mix), 0.3, 1.0e-6);
    // The saved state is JUCE's binary XML; mix is written with four decimals.
    const auto saved = host.SaveState();
    const auto settings = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("mix"), "0.3000");

    // Reference: Dry/wet itself set to 1.0 from frame 0. The modulated render must match it bit
    // for bit.
    const auto allWet = ClapRender (input, [mix] (auto& h) { h.SendValue (mix, 0, 1.0); });
    EXPECT_EQ (FirstDifference (modulated, allWet), -1);
}

TEST (ClapEventTest, WhatIsWrongWithAnEventIsRefusedAndTheRestPlays)
{
    const auto input = Noise (8192);
    const auto mix = ClapIdOf ("mix");

    // Out of order, past the block, not a number, for no parameter: what is left is a block cut
    // at frame 300 with Dry/wet at 0.9 after it.
    const auto garbage = ClapRender (input, [mix] (auto& host)
    {
        // The only sound event. The NaN comes after it out of order, 9999 is no parameter, frame
        // 5000 lies past a 512-frame block, and the modulation is infinite.
        host.SendValue (mix, 300, 0.9);
        host.SendValue (mix, 100, std::numeric_limits<double>::quiet_NaN());
        host.SendValue (9999, 200, 0.5);
        host.SendValue (mix, 5000, 0.9);
        host.SendModulation (mix, 400, std::numeric_limits<double>::infinity());
    });
    const auto meant = ClapRender (input, [mix] (auto& host) { host.SendValue (mix, 300, 0.9); });
    EXPECT_EQ (FirstDifference (garbage, meant), -1);

    clap_host::ClapHost host (clapFile);
    clap_param_info_t info {};
    double value = 0.0;
    char text[64];
    const auto* params = static_cast<const clap_plugin_params_t*> (host.Extension (CLAP_EXT_PARAMS));
    // 16 is one past the last id of the sixteen parameters, 0 to 15.
    EXPECT_FALSE (params->get_info (&host.Plugin(), 16, &info));
    EXPECT_FALSE (params->get_value (&host.Plugin(), 16, &value));
    EXPECT_FALSE (params->value_to_text (&host.Plugin(), 16, 0.5, text, sizeof (text)));
    // A NaN value is refused even for a real parameter.
    EXPECT_FALSE (params->value_to_text (&host.Plugin(), mix, std::numeric_limits<double>::quiet_NaN(), text, sizeof (text)));

    // A block before the plug-in is active, and a main-thread call from the audio thread.
    host.Deactivate();
    juce::AudioBuffer<float> audio (2, 64);
    // Processing while deactivated must end in std::runtime_error, not in audio.
    EXPECT_THROW (host.Process (audio, 0, 64), std::runtime_error);
    // Starts true, so the check fails both if get_value answers true and if the lambda never runs.
    bool answered = true;
    // get_value is a main-thread call; made from the audio thread it must return false.
    host.OnAudioThread ([&] { answered = params->get_value (&host.Plugin(), mix, &value); });
    EXPECT_FALSE (answered);
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
}

//==============================================================================
/** What a VST3 host keeps of the plug-in: its component stream, the JUCE wrapper's data after
    the plug-in's own bytes. */
juce::MemoryBlock Vst3ComponentStream (host::HostedPlugin& plugin)
{
    juce::MemoryBlock hostState;
    // The wrapper's binary XML; its IComponent child holds the component stream in base64.
    plugin.Instance().getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock stream;
    // With no XML or no IComponent child the block stays empty, which the caller's size check
    // catches.
    if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
        stream.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return stream;
}

TEST (ClapStateTest, AVst3StateLoadsAndPlaysTheSameAndBack)
{
    const auto input = Noise (96000);

    // "Haunted House" with its chorus turned up, saved by a VST3 host.
    auto vst3 = Load (vst3Bundle, { rate, 512, 2 });
    vst3->SelectProgram (6);
    vst3->SetParameter (*vst3->FindParameter ("chorus"), 0.35f);
    // Sixty-four frames are processed before either state is read.
    vst3->ProcessSilence (64);
    const auto stream = Vst3ComponentStream (*vst3);
    ASSERT_GT (stream.getSize(), 0u);
    // The plug-in's own bytes from the same instance, for the VST3 reference render.
    const auto pluginBytes = vst3->SaveState();

    // An ASSERT inside the lambda returns only from the lambda; the failure is still recorded and
    // the test goes on.
    const auto inClap = ClapRender (input, [&] (auto& host) { ASSERT_TRUE (host.LoadState (stream.getData(), stream.getSize())); });
    const auto inVst3 = Vst3Render (input, [&] (auto& plugin) { plugin.LoadState (pluginBytes); });
    EXPECT_EQ (FirstDifference (inClap, inVst3), -1);

    // And the CLAP's state into the VST3.
    clap_host::ClapHost host (clapFile);
    ASSERT_TRUE (host.LoadState (stream.getData(), stream.getSize()));
    const auto clapBytes = host.SaveState();
    // The round trip: the CLAP's saved bytes, loaded into a VST3, must play the same as the
    // original.
    const auto backInVst3 = Vst3Render (input, [&] (auto& plugin) { plugin.LoadState (clapBytes); });
    EXPECT_EQ (FirstDifference (backInVst3, inVst3), -1);
}

TEST (ClapStateTest, AStateThatIsNoneOfOursIsRefusedAndChangesNothing)
{
    clap_host::ClapHost host (clapFile);
    // A known preset, so the comparison state is something other than the defaults.
    ASSERT_TRUE (host.LoadPreset ("4"));
    const auto before = host.SaveState();

    juce::Random random (77);
    juce::MemoryBlock noise (3000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    // Well-formed XML shaped like a VST3 host's state, but whose IComponent is not this plug-in's.
    const juce::String otherPlugin ("<?xml version=\"1.0\"?><VST3PluginState><IComponent>AAAA</IComponent></VST3PluginState>");
    juce::MemoryBlock otherBytes;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (otherPlugin), otherBytes);
    // The first half of a real state.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);

    const std::pair<const char*, juce::MemoryBlock> states[] {
        { "nothing", juce::MemoryBlock() }, { "noise", noise }, { "another plug-in's", otherBytes }, { "cut short", truncated },
    };
    for (const auto& [what, bytes] : states)
    {
        EXPECT_FALSE (host.LoadState (bytes.getData(), bytes.getSize())) << what;
        // Compares the saved XML from "<settings" up to " date=", so the bytes before the tag and
        // everything from the date attribute on are left out.
        EXPECT_EQ (host.SaveState().toString().fromFirstOccurrenceOf ("<settings", false, false).upToFirstOccurrenceOf (" date=", false, false),
                   before.toString().fromFirstOccurrenceOf ("<settings", false, false).upToFirstOccurrenceOf (" date=", false, false))
            << what;
    }

    // Mutations of a real state: taken or refused, never a crash.
    for (int round = 0; round < 500; ++round)
    {
        // Each round starts from the real state and overwrites 1 + round % 8 random bytes, so 1 to
        // 8.
        auto mutated = before;
        for (int flips = 0; flips < 1 + round % 8; ++flips)
            mutated[(size_t) random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        // The answer is ignored: either outcome passes, as long as loading returns.
        host.LoadState (mutated.getData(), mutated.getSize());
    }
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
}

//==============================================================================
TEST (ClapPresetTest, TheFactoryProgramsArePresetsAHostsBrowserLoads)
{
    clap_host::ClapHost host (clapFile);
    const auto presets = host.FactoryPresets();
    // One preset per factory program, in the same order.
    ASSERT_EQ (presets.size(), factoryPrograms.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].first, factoryPrograms[i].name);
        ASSERT_TRUE (host.LoadPreset (presets[i].second)) << presets[i].first;
        // After each load every parameter's CLAP value must equal the program's normalised value
        // converted by ClapValueOf.
        for (size_t p = 0; p < parameterIds.size(); ++p)
            EXPECT_NEAR (host.Value ((clap_id) p), ClapValueOf (parameterIds[p], factoryPrograms[i].values[p]), 1.0e-6)
                << presets[i].first << ", " << parameterIds[p];
    }
    // presetsLoaded counts each successful load; each load must also bring at least one rescan.
    EXPECT_EQ (host.Seen().presetsLoaded, (int) presets.size());
    EXPECT_GE (host.Seen().rescans, (int) presets.size());

    // Each of these four keys must be refused and counted as one preset error.
    for (const char* key : { "15", "-1", "x", "" })
        EXPECT_FALSE (host.LoadPreset (key)) << "key " << key;
    EXPECT_EQ (host.Seen().presetErrors, 4);
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
}

} // namespace
} // namespace halvex::test
