// The 64-bit ARM artefacts, cross-built and run here under the emulator, against this build's: the
// archive's halvex renders every factory program and the heaviest setting through its own VST3
// and LV2 bundles sample for sample as this build's halvex does through this build's; the package
// holds the same manual pages, desktop files and documentation; and the binaries need the
// libraries this build's need, each in its aarch64 build.
#include "PackageFiles.h"

#include "../../bench/HeaviestSetting.h"

#include <iostream>

namespace halvex::test
{
namespace
{
constexpr int heaviest = -1;

/** A factory program by its name: JUCE's LV2 hosting numbers the presets in the order lilv finds
    them, which is not the same on both processors. */
std::vector<std::string> SettingArguments (int program)
{
    if (program != heaviest)
    {
        const auto programs = ReadInfo (Output ({ PathOf (halvexBinary), "info", "--plugin", vst3 })).programs;
        return { "--program", programs.at ((size_t) program) };
    }

    std::vector<std::string> arguments;

    for (const auto& [id, value] : bench::heaviestSetting)
        arguments.insert (arguments.end(), { "--set", std::string (id) + "=" + std::to_string (value) });

    return arguments;
}

float LargestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

class Arm64RenderTest : public ::testing::TestWithParam<int>
{
};

// Noise bursts and a tone through the delay lines, a second of input and a second of tail.
TEST_P (Arm64RenderTest, SoundsAsThisBuildThroughBothFormats)
{
    const UnpackedArchive archive (arm64);
    const ScratchFolder scratch;
    WriteTestInput (scratch / "input.wav", 2, 44100.0, 1.0);
    const auto arguments = SettingArguments (GetParam());
    const auto setting = GetParam() == heaviest ? std::string ("heaviest setting") : arguments[1];

    struct Format
    {
        const char* name;
        juce::String bundleName;
        juce::File builtBundle;
    };

    for (const auto& format : { Format { "VST3", vst3BundleName, vst3Path }, Format { "LV2", lv2BundleName, lv2Path } })
    {
        const auto Render = [&] (const Target& target, const juce::File& halvex, const juce::File& bundle, const char* output)
        {
            std::vector<std::string> command { PathOf (halvex), "render", scratch.Path ("input.wav"), scratch.Path (output),
                                               "--plugin", PathOf (bundle), "--seconds", "1", "--quiet" };
            command.insert (command.end(), arguments.begin(), arguments.end());
            Output (target.Run (command));
            return ReadAudio (scratch / output);
        };

        const auto onArm = Render (arm64, archive.folder.getChildFile ("halvex"), archive.folder.getChildFile (format.bundleName), "arm64.wav");
        const auto here = Render (amd64, halvexBinary, format.builtBundle, "amd64.wav");

        ASSERT_EQ (here.samples.getNumSamples(), 88200) << format.name;
        EXPECT_GT (here.samples.getMagnitude (0, here.samples.getNumSamples()), 0.1f) << format.name;
        EXPECT_TRUE (BitIdentical (onArm.samples, here.samples)) << setting << ", " << format.name;

        // For the release note: how far apart they are when they are not equal.
        std::cout << setting << ", " << format.name << ": largest |arm64 - amd64| " << LargestDifference (onArm.samples, here.samples) << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryProgramsAndTheHeaviestSetting, Arm64RenderTest, ::testing::Range (heaviest, 15));

// The archive's .clap through our own CLAP host built for each processor (halvex-clap): every
// program and the heaviest setting at a host block of 512 and of 64 frames.
TEST (Arm64ClapTest, EveryProgramSoundsAsThisBuildsClap)
{
    const UnpackedArchive archive (arm64);
    const ScratchFolder scratch;
    WriteTestInput (scratch / "input.wav", 2, 44100.0, 1.0);

    for (int setting = heaviest; setting < 15; ++setting)
    {
        std::vector<std::string> options;
        if (setting == heaviest)
        {
            const juce::StringArray ids { "input", "stereo", "mix", "feedback", "time_a", "time_b", "mode", "units",
                                          "hp_freq", "lp_freq", "eq_boost", "eq_freq", "lfo_amnt", "lfo_sped", "chorus", "comp" };
            for (const auto& [id, value] : bench::heaviestSetting)
            {
                const int positions = juce::String (id) == "mode" ? 10 : juce::String (id) == "units" ? 6 : 0;
                const double clapValue = positions == 0 ? (double) value : (double) std::lround ((float) (positions - 1) * value);
                options.insert (options.end(), { "--set", std::to_string (ids.indexOf (id)) + "=" + juce::String (clapValue, 9).toStdString() });
            }
        }
        else
            options = { "--program", std::to_string (setting) };

        for (const char* block : { "512", "64" })
        {
            const auto Render = [&] (const Target& target, const std::string& host, const juce::File& clap, const char* output)
            {
                std::vector<std::string> command { host, PathOf (clap), scratch.Path ("input.wav"), scratch.Path (output), "--block", block };
                command.insert (command.end(), options.begin(), options.end());
                Output (target.Run (command));
                return ReadAudio (scratch / output);
            };
            const auto onArm = Render (arm64, HALVEX_ARM64_CLAP_HOST, archive.folder.getChildFile ("TolVANE Halvex Delay.clap"), "arm64.wav");
            const auto here = Render (amd64, HALVEX_CLAP_HOST, juce::File (HALVEX_CLAP_FILE), "amd64.wav");

            ASSERT_EQ (here.samples.getNumSamples(), 44100);
            EXPECT_GT (here.samples.getMagnitude (0, here.samples.getNumSamples()), 0.01f) << setting;
            EXPECT_TRUE (BitIdentical (onArm.samples, here.samples)) << "setting " << setting << ", blocks of " << block;
        }
    }
}

// The LV2 description is written at build time by the processor itself, under the emulator for
// ARM: the same ports and presets, to the byte. (The heaviest setting above reaches the LV2
// plug-in as port values.)
TEST (Arm64Lv2Test, DescribesTheSamePortsAndPresetsAsTheAmd64One)
{
    const UnpackedArchive onArm (arm64), here (amd64);
    const auto armBundle = onArm.folder.getChildFile (lv2BundleName);
    const auto hereBundle = here.folder.getChildFile (lv2BundleName);

    juce::StringArray names;
    for (const auto& file : hereBundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        names.add (file.getFileName());
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "dsp.ttl", "manifest.ttl", "ui.ttl" }));

    for (const auto& name : names)
        EXPECT_TRUE (armBundle.getChildFile (name).hasIdenticalContentTo (hereBundle.getChildFile (name))) << name;
    EXPECT_TRUE (hereBundle.getChildFile ("manifest.ttl").loadFileAsString().contains ("lv2:symbol \"feedback\""));
}

// The manual pages (halvex's written from its --help under the emulator), the desktop entry, its
// icons, the metainfo and the documentation are the x86-64 package's, to the byte.
TEST (Arm64PackageTest, SharesEveryFileUnderUsrShareWithTheAmd64One)
{
    const ScratchFolder scratch;
    Output ({ HALVEX_DPKG_DEB, "--extract", PathOf (arm64.Deb()), scratch.Path ("arm64") });
    Output ({ HALVEX_DPKG_DEB, "--extract", PathOf (amd64.Deb()), scratch.Path ("amd64") });
    const auto onArm = (scratch / "arm64").getChildFile ("usr/share");
    const auto here = (scratch / "amd64").getChildFile ("usr/share");

    juce::StringArray armFiles, hereFiles;

    for (const auto& file : onArm.findChildFiles (juce::File::findFiles, true))
        armFiles.add (file.getRelativePathFrom (onArm));

    for (const auto& file : here.findChildFiles (juce::File::findFiles, true))
        hereFiles.add (file.getRelativePathFrom (here));

    armFiles.sort (false);
    hereFiles.sort (false);
    ASSERT_TRUE (armFiles.contains ("man/man1/halvex.1.gz")) << armFiles.joinIntoString (", ");
    EXPECT_EQ (armFiles, hereFiles);

    for (const auto& name : armFiles)
        EXPECT_TRUE (onArm.getChildFile (name).hasIdenticalContentTo (here.getChildFile (name))) << name;
}

// The same libraries by name, each the aarch64 build that the emulator, like an ARM machine, loads
// from the multiarch folders. The dynamic loader is each processor's own, and which binaries name
// it differs between the two.
TEST (Arm64BinariesTest, NeedTheLibrariesTheAmd64OnesNeedEachForAarch64)
{
    const UnpackedArchive onArm (arm64), here (amd64);
    const auto binariesOf = [] (const UnpackedArchive& archive, const Target& target)
    {
        return std::vector<juce::File> { archive.folder.getChildFile (vst3BundleName).getChildFile (target.Vst3Binary()),
                                         archive.folder.getChildFile (lv2BundleName).getChildFile ("libTolVANE Halvex Delay.so"),
                                         archive.folder.getChildFile ("tolvane-halvex-delay"), archive.folder.getChildFile ("halvex") };
    };
    const auto armBinaries = binariesOf (onArm, arm64);
    const auto hereBinaries = binariesOf (here, amd64);

    for (size_t i = 0; i < armBinaries.size(); ++i)
    {
        const auto name = armBinaries[i].getFileName();
        ASSERT_EQ (ElfMachine (armBinaries[i]), arm64.elfMachine) << name;

        const auto librariesBut = [] (const juce::File& binary, const std::string& loader)
        {
            auto libraries = NeededLibraries (binary);
            libraries.erase (std::remove (libraries.begin(), libraries.end(), loader), libraries.end());
            std::sort (libraries.begin(), libraries.end());
            return libraries;
        };
        const auto armLibraries = librariesBut (armBinaries[i], arm64.loader);
        ASSERT_FALSE (armLibraries.empty()) << name;
        EXPECT_EQ (armLibraries, librariesBut (hereBinaries[i], amd64.loader)) << name;

        for (const auto& library : armLibraries)
        {
            const auto found = juce::File ("/usr/lib/" + arm64.Multiarch()).getChildFile (library);
            ASSERT_TRUE (found.existsAsFile()) << library << ", which " << name << " needs";
            EXPECT_EQ (ElfMachine (found), arm64.elfMachine) << found.getFullPathName();
        }
    }
}
} // namespace
} // namespace halvex::test
