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

    // On a busy machine Ardour's exporter now and then stalls for good as the export starts (its
    // butler and main thread waiting on each other), aborts as it ends, or exports the whole mix,
    // the dry sound too, from a thousand frames or so further on; it does all three with this
    // plug-in taken out of the session too. Such a run is tried again from a fresh copy of the
    // session; a change in this plug-in's sound fails every try.
    constexpr int timedOut = 124, tries = 3;
    juce::String digest;
    int exitCode = -1;
    for (int attempt = 1; attempt <= tries; ++attempt)
    {
        session.deleteRecursively();
        ASSERT_TRUE (ardourFixtures.getChildFile ("ardour-session").copyDirectoryTo (session));
        const auto master = scratch / "master.wav";
        master.deleteFile();
        const auto result = RunProgram ({ "timeout", "-k", "10", "60", HALVEX_ARDOUR_EXPORT, "-b", "float", "-o", PathOf (master), PathOf (session), "halvex" },
                                        { { "LV2_PATH", PathOf (lv2Bundle.File().getParentDirectory()) },
                                          { "HOME", scratch.Path ("home") } });
        digest = SamplesDigest (master);
        exitCode = result.exitCode;
        if (exitCode == 0 && digest == firstReleaseExport)
            break;

        std::cout << "try " << attempt << ": Ardour's exporter " << (result.exitCode == timedOut ? "stalled" : "exited with " + std::to_string (result.exitCode))
                  << ", samples " << (digest.isEmpty() ? "none" : digest) << "\n"
                  << result.out << result.err << std::endl;
    }
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (digest, firstReleaseExport);
}

} // namespace
} // namespace halvex::test
