// Saved with the plug-in's first LV2 release (its knobs then patch properties, its presets a
// program number): a jalv state folder and an Ardour 7 session (see fixtures/README). They load
// into this build with the same sound.
#include "Lv2TestHost.h"

#include "../e2e/E2eHelpers.h"
#include "../host/BundlePaths.h"

#include <gtest/gtest.h>

namespace halvex::test
{
namespace
{
const juce::File fixtures { HALVEX_LV2_FIXTURES };

/** The first release's state bytes in a saved state.ttl: the processor's own settings. */
juce::MemoryBlock StateBytesIn (const juce::File& stateFile)
{
    const auto turtle = stateFile.loadFileAsString();
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (turtle.fromFirstOccurrenceOf (":StateString>", false, false)
                                  .fromFirstOccurrenceOf ("\"", false, false)
                                  .upToFirstOccurrenceOf ("\"", false, false));
    return bytes;
}

TEST (Lv2FixtureTest, AJalvStateOfTheFirstReleasePlaysAsItsSettingsDoInTheVst3)
{
    const auto stateFile = fixtures.getChildFile ("jalv-state/state.ttl");
    const auto bytes = StateBytesIn (stateFile);
    const auto settings = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (settings, nullptr);
    // "Haunted House" with four knobs turned.
    for (const auto& [id, value] : { std::pair { "feedback", "0.6000" }, { "mix", "0.4500" }, { "time_b", "0.4000" }, { "lp_freq", "0.7000" },
                                     { "stereo", "0.5500" } })
        EXPECT_EQ (settings->getStringAttribute (id), value) << id;

    juce::AudioBuffer<float> input (2, 96000);
    juce::Random random (5);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, i % 24000 < 200 ? 0.5f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);

    // As jalv -l loads it: the plug-in's state, then the port values saved beside it.
    Lv2TestHost host (lv2Bundle.File(), 48000.0);
    host.LoadStateFile (stateFile);
    auto audio = input;
    host.Render (audio, 1024);

    auto reference = Load (vst3Bundle, { 48000.0, 1024, 2 });
    reference->LoadState (bytes);
    reference->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    reference->Transport().Start();
    auto expected = input;
    reference->Process (expected);

    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    EXPECT_TRUE (BitIdentical (audio, expected));
}

} // namespace
} // namespace halvex::test
