#pragma once

#include "E2eHelpers.h"

#include <regex>

namespace halvex::test
{
// Where the package tests' fixture (scripts/package) leaves the artefacts of this build.
inline const juce::File packageFolder (HALVEX_PACKAGE_DIR);
inline const juce::String version (HALVEX_VERSION);
inline const juce::String debName ("tolvane-halvex-delay_" + version + "_amd64.deb");
inline const juce::File deb = packageFolder.getChildFile (debName);
inline const juce::String vst3BundleName ("TolVANE Halvex Delay.vst3");
inline const juce::String lv2BundleName ("TolVANE Halvex Delay.lv2");

/** A processor the artefacts are built for: its names in Debian's, the kernel's and the loader's
    terms, where its artefacts are, and what runs its programs here. */
struct Target
{
    std::string debianArchitecture; // amd64
    std::string machine;            // x86_64, the archive's and the VST3 bundle's name for it
    std::string loader;             // the dynamic loader its programs need
    std::string elfMachine;         // readelf's name for its code
    juce::File packages;
    std::vector<std::string> emulator; // empty for this machine's own

    juce::String Multiarch() const { return machine + "-linux-gnu"; }
    juce::File Deb() const { return packages.getChildFile ("tolvane-halvex-delay_" + version + "_" + debianArchitecture + ".deb"); }
    juce::String ArchiveFolderName() const { return "tolvane-halvex-delay-" + version + "-linux-" + machine; }
    juce::String Vst3Binary() const { return "Contents/" + machine + "-linux/TolVANE Halvex Delay.so"; }

    /** A command line that runs one of its programs here. */
    std::vector<std::string> Run (std::vector<std::string> command) const
    {
        command.insert (command.begin(), emulator.begin(), emulator.end());
        return command;
    }
};

/** In test names and messages, by its Debian name. */
inline void PrintTo (const Target& target, std::ostream* stream) { *stream << target.debianArchitecture; }
inline std::string NameOfTarget (const ::testing::TestParamInfo<Target>& info) { return info.param.debianArchitecture; }

inline const Target amd64 { "amd64", "x86_64", "ld-linux-x86-64.so.2", "Advanced Micro Devices X86-64", packageFolder, {} };
#if defined(HALVEX_ARM64_PACKAGE_DIR)
// Cross-built, and run here under the emulator.
inline const Target arm64 { "arm64", "aarch64", "ld-linux-aarch64.so.1", "AArch64", juce::File (HALVEX_ARM64_PACKAGE_DIR), { HALVEX_QEMU_AARCH64 } };
inline const std::vector<Target> builtTargets { amd64, arm64 };
#else
inline const std::vector<Target> builtTargets { amd64 };
#endif

inline juce::StringArray Lines (const std::string& text)
{
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text.c_str()));
    lines.removeEmptyStrings();
    return lines;
}

/** Runs a tool that must succeed and returns its standard output. */
inline std::string Output (const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const auto result = RunProgram (command, environment);
    EXPECT_EQ (result.exitCode, 0) << command.front() << " " << (command.size() > 1 ? command[1] : "") << ": " << result.err;
    return result.out;
}

/** The shared libraries a binary names (DT_NEEDED), in its order. */
inline std::vector<std::string> NeededLibraries (const juce::File& binary)
{
    static const std::regex needed (R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    const auto dynamicSection = Output ({ HALVEX_READELF, "--dynamic", "--wide", PathOf (binary) });

    std::vector<std::string> libraries;

    for (std::sregex_iterator match (dynamicSection.begin(), dynamicSection.end(), needed), end; match != end; ++match)
        libraries.push_back ((*match)[1]);

    return libraries;
}

/** The processor an ELF file's code is for, as readelf names it. */
inline std::string ElfMachine (const juce::File& file)
{
    for (const auto& line : Lines (Output ({ HALVEX_READELF, "--file-header", PathOf (file) })))
        if (line.trim().startsWith ("Machine:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();

    return {};
}

struct InfoListing
{
    std::vector<std::string> parameterIds;
    std::vector<std::string> programs;
    juce::String bundleLine;
};

inline juce::StringArray Columns (const juce::String& line)
{
    auto columns = juce::StringArray::fromTokens (line, false);
    columns.removeEmptyStrings();
    return columns;
}

/** halvex info's output, split into its parameter IDs and program names. */
inline InfoListing ReadInfo (const std::string& output)
{
    InfoListing info;
    enum { header, parameters, programs } section = header;

    for (const auto& line : Lines (output))
    {
        if (line.startsWith ("bundle: "))
            info.bundleLine = line;
        else if (line == "parameters:")
            section = parameters;
        else if (line == "programs:")
            section = programs;
        else if (section == parameters && Columns (line)[0] != "index")
            info.parameterIds.push_back (Columns (line)[1].toStdString());
        else if (section == programs)
            info.programs.push_back (line.trim().fromFirstOccurrenceOf (" ", false, false).trim().toStdString());
    }

    return info;
}

/** An artefact's archive unpacked into a folder of its own, removed afterwards. */
class UnpackedArchive
{
public:
    explicit UnpackedArchive (const Target& target)
    {
        Output ({ HALVEX_TAR, "--extract", "--gzip", "--file", PathOf (target.packages.getChildFile (target.ArchiveFolderName() + ".tar.gz")),
                  "--directory", scratch.Path ("") });
        folder = scratch / target.ArchiveFolderName().toRawUTF8();
    }

    ScratchFolder scratch;
    juce::File folder;
};
} // namespace halvex::test
