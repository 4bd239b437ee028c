// An Ardour 7 session saved with the plug-in's first LV2 release (see fixtures/README), played by
// Ardour's own exporter with this build's bundle: the same samples as with the first release.
#include "../e2e/E2eHelpers.h"
#include "../host/BundlePaths.h"

#include <gtest/gtest.h>

#include <iostream>

namespace halvex::test
{
namespace
{
const juce::File ardourFixtures { HALVEX_LV2_FIXTURES };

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

    // Ardour's exporter now and then stalls for good as the export starts (its butler and main
    // thread waiting on each other, with this plug-in idle), on a busy machine: such a run is cut
    // short and tried again from a fresh copy of the session.
    constexpr int timedOut = 124;
    RunResult result;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        session.deleteRecursively();
        ASSERT_TRUE (ardourFixtures.getChildFile ("ardour-session").copyDirectoryTo (session));
        result = RunProgram ({ "timeout", "-k", "10", "120", HALVEX_ARDOUR_EXPORT, "-b", "float", "-o", scratch.Path ("master.wav"), PathOf (session), "halvex" },
                             { { "LV2_PATH", PathOf (lv2Bundle.File().getParentDirectory()) },
                               { "HOME", scratch.Path ("home") } });
        if (result.exitCode != timedOut)
            break;
        std::cout << "Ardour's exporter stalled; trying again\n";
    }
    ASSERT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ (SamplesDigest (scratch / "master.wav"), firstReleaseExport) << result.out;
}

} // namespace
} // namespace halvex::test
