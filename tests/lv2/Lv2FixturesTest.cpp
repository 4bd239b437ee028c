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

/** FNV-1a (64 bits) of the sample bytes of a WAV file, in hexadecimal; empty when it has none. */
juce::String SamplesDigest (const juce::File& wav)
{
    juce::MemoryBlock file;
    if (! wav.loadFileAsData (file) || file.getSize() < 12)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    for (size_t at = 12; at + 8 <= file.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        if (std::memcmp (bytes + at, "data", 4) == 0 && at + 8 + size <= file.getSize())
        {
            uint64_t hash = 14695981039346656037ull;
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[at + 8 + i]) * 1099511628211ull;
            return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST (Lv2FixtureTest, AnArdourSessionOfTheFirstReleaseExportsTheSameSamples)
{
    // Its master bus exported by the first release, 32-bit float.
    const juce::String firstReleaseExport ("159ef1e09ea64f58");

    ScratchFolder scratch;
    const auto session = scratch / "session";
    ASSERT_TRUE (fixtures.getChildFile ("ardour-session").copyDirectoryTo (session));

    const auto result = RunProgram ({ HALVEX_ARDOUR_EXPORT, "-b", "float", "-o", scratch.Path ("master.wav"), PathOf (session), "halvex" },
                                    { { "LV2_PATH", PathOf (lv2Bundle.File().getParentDirectory()) },
                                      { "HOME", scratch.Path ("home") } });
    ASSERT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ (SamplesDigest (scratch / "master.wav"), firstReleaseExport) << result.out;
}

} // namespace
} // namespace halvex::test
