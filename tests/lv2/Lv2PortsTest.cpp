// The LV2 bundle as hosts without a window of their own play it: every knob a control port, the
// programs as presets by port values, no feature required. What it plays is compared, sample for
// sample, with the VST3 bundle playing the same settings through JUCE's hosting at 120 BPM in 4/4
// (the tempo a host without a transport gets).
#include "Lv2TestHost.h"

#include "../host/BundlePaths.h"
#include "../host/FactoryProgramTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halvex::test
{
namespace
{
constexpr double rate = 48000.0;

/** A click every half second over quiet noise, two seconds of it. */
juce::AudioBuffer<float> ClicksAndNoise()
{
    juce::AudioBuffer<float> audio (2, (int) (2 * rate));
    juce::Random random (31);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, (i % (int) (rate / 2) == 0 ? 0.8f : 0.0f) + 0.01f * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

/** The VST3 bundle with a program or some knobs set, playing `input` as a DAW plays it. */
juce::AudioBuffer<float> Vst3Render (const juce::AudioBuffer<float>& input, int program,
                                     const std::map<juce::String, float>& knobs = {})
{
    auto plugin = Load (vst3Bundle, { rate, 512, 2 });
    if (program >= 0)
        plugin->SelectProgram (program);
    for (const auto& [id, value] : knobs)
        plugin->SetParameter (*plugin->FindParameter (id), value);
    plugin->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    plugin->Transport().Start();

    auto audio = input;
    plugin->Process (audio);
    return audio;
}

::testing::AssertionResult SameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << "lengths differ";
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::memcmp (actual.getReadPointer (channel, i), expected.getReadPointer (channel, i), sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << channel << " differs from frame " << i << ": "
                                                     << actual.getSample (channel, i) << " where " << expected.getSample (channel, i);
    return ::testing::AssertionSuccess();
}

float Peak (const juce::AudioBuffer<float>& audio) { return audio.getMagnitude (0, audio.getNumSamples()); }

//==============================================================================
TEST (Lv2PresetTest, EachPresetAppliedByPortValuesAlonePlaysAsItsProgram)
{
    const auto input = ClicksAndNoise();

    for (int program = 0; program < (int) factoryPrograms.size(); ++program)
    {
        const juce::String name (factoryPrograms[(size_t) program].name);
        Lv2TestHost host (lv2Bundle.File(), rate, Lv2TestHost::None());
        host.ApplyPreset (name, false);

        auto audio = input;
        host.Render (audio, 1); // one frame at a time, as lv2apply runs
        EXPECT_TRUE (SameSamples (audio, Vst3Render (input, program))) << name;
    }
}

TEST (Lv2PresetTest, APresetsPortsHoldTheProgramsValuesChoicesByPosition)
{
    for (const auto& program : factoryPrograms)
    {
        Lv2TestHost host (lv2Bundle.File(), rate, Lv2TestHost::None());
        host.ApplyPreset (program.name, false);

        for (size_t i = 0; i < parameterIds.size(); ++i)
        {
            const auto* id = parameterIds[i];
            const int positions = ChoicePositionsOf (id);
            const float expected = positions == 0 ? program.values[i] : (float) std::lround ((float) (positions - 1) * program.values[i]);
            EXPECT_EQ (host.Port (id), expected) << program.name << ", " << id;
        }
    }
}

//==============================================================================
TEST (Lv2PortTest, APortsValueIsHeardFromTheRunItArrivesIn)
{
    // All wet, no feedback; from the run after the first, dry.
    const auto input = ClicksAndNoise();
    Lv2TestHost host (lv2Bundle.File(), rate);
    host.ApplyPreset ("Signal Delay 1 Beat", true);
    auto audio = input;
    host.Run (audio, 0, 512);
    host.SetPort ("mix", 0.0f);
    host.Render (audio, 512, 512);

    auto reference = Load (vst3Bundle, { rate, 512, 2 });
    reference->SelectProgram (12);
    reference->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    reference->Transport().Start();
    auto expected = input;
    juce::AudioBuffer<float> first (expected.getArrayOfWritePointers(), 2, 0, 512);
    reference->Process (first);
    reference->SetParameter (*reference->FindParameter ("mix"), 0.0f);
    juce::AudioBuffer<float> rest (expected.getArrayOfWritePointers(), 2, 512, expected.getNumSamples() - 512);
    reference->Process (rest);

    EXPECT_TRUE (SameSamples (audio, expected));
}

TEST (Lv2PortTest, ValuesOutsideTheRangeAreClampedAndOnesThatAreNoNumberIgnored)
{
    const auto input = ClicksAndNoise();
    const auto allWet = Vst3Render (input, 12, { { "mix", 1.0f }, { "feedback", 0.5f } });

    struct Case
    {
        const char* what;
        float mix, feedback;
    };
    const Case cases[] {
        { "mix above the range", 7.0f, 0.5f },
        { "feedback not a number", 1.0f, std::numeric_limits<float>::quiet_NaN() },
        { "feedback infinite", 1.0f, std::numeric_limits<float>::infinity() },
    };

    for (const auto& c : cases)
    {
        Lv2TestHost host (lv2Bundle.File(), rate);
        host.ApplyPreset ("Signal Delay 1 Beat", true);
        host.SetPort ("feedback", 0.5f);
        auto audio = input;
        host.Run (audio, 0, 0); // the ports of the preset and the feedback first
        host.SetPort ("mix", c.mix);
        host.SetPort ("feedback", c.feedback);
        host.Render (audio, 512);
        EXPECT_TRUE (SameSamples (audio, allWet)) << c.what;
    }

    // A choice takes the nearest of its positions, and none beyond the last.
    Lv2TestHost host (lv2Bundle.File(), rate);
    host.SetPort ("mode", 3.4f);
    auto nearest = input;
    host.Render (nearest, 512);
    EXPECT_TRUE (SameSamples (nearest, Vst3Render (input, -1, { { "mode", 3.0f / 9.0f } })));

    Lv2TestHost beyond (lv2Bundle.File(), rate);
    beyond.SetPort ("units", -2.0f);
    beyond.SetPort ("mode", 40.0f);
    auto clamped = input;
    beyond.Render (clamped, 512);
    EXPECT_TRUE (SameSamples (clamped, Vst3Render (input, -1, { { "units", 0.0f }, { "mode", 1.0f } })));
}

TEST (Lv2PortTest, AnyRunLengthPlaysAsOneLongRunDoes)
{
    const auto input = ClicksAndNoise();
    Lv2TestHost reference (lv2Bundle.File(), rate);
    reference.ApplyPreset ("Hello Mr Spring Man", true);
    auto expected = input;
    reference.Render (expected, 512);

    // Runs of every length in turn: empty ones, single frames, and more than the host announced.
    Lv2TestHost host (lv2Bundle.File(), rate, { true, true, 64 });
    host.ApplyPreset ("Hello Mr Spring Man", true);
    auto audio = input;
    const int lengths[] { 0, 1, 7, 64, 0, 5000, 1, 333, 9000 };
    for (size_t start = 0, i = 0; start < (size_t) audio.getNumSamples(); ++i)
    {
        const int length = std::min (lengths[i % std::size (lengths)], audio.getNumSamples() - (int) start);
        host.Run (audio, (int) start, length);
        start += (size_t) length;
    }
    EXPECT_TRUE (SameSamples (audio, expected));
}

TEST (Lv2PortTest, PortsThatHoldStillLeaveARestoredStateAlone)
{
    // A host restores a state with no port values in it (as the first release saved them): the
    // ports hold their defaults, which says nothing; the state plays.
    const auto input = ClicksAndNoise();
    Lv2TestHost source (lv2Bundle.File(), rate);
    source.ApplyPreset ("Haunted House", true);
    source.SetPort ("chorus", 0.4f);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    source.Run (silence, 0, 64);
    const auto saved = juce::String (source.SaveState());
    const auto bytes = saved.fromFirstOccurrenceOf (":StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false)
                           .upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (bytes.isNotEmpty()) << saved;
    const auto stateOnly = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n<>\n\ta pset:Preset ;\n"
                           "\tlv2:appliesTo <https://www.tolvane.com/plugins/halvex-delay> ;\n"
                           "\tstate:state [ <https://www.tolvane.com/plugins/halvex-delay:StateString> \"" + bytes + "\" ] .\n";

    const juce::File stateFile = juce::File::createTempFile (".ttl");
    ASSERT_TRUE (stateFile.replaceWithText (stateOnly));
    Lv2TestHost host (lv2Bundle.File(), rate);
    host.LoadStateFile (stateFile);
    stateFile.deleteFile();

    auto audio = input;
    host.Render (audio, 256);
    EXPECT_GT (Peak (audio), 0.0f);
    EXPECT_TRUE (SameSamples (audio, Vst3Render (input, 6, { { "chorus", 0.4f } })));
}

} // namespace
} // namespace halvex::test
