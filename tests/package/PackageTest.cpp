// The release artefacts as a user gets them, made from this build by scripts/package: the Debian
// package (lintian's verdict, its files, its control data, its desktop entry and metainfo as the
// desktop's own validators see them; unpacked into a folder of its own, found by lilv and loaded
// by its own halvex), the portable archive (unpacked, its halvex rendering through its own
// bundle) and the source archive (what it holds); and, in both binary ones, what the plug-in's
// binaries load. The package and the archive are checked for each processor they are built for
// (64-bit ARM's run here under the emulator).
#include "PackageFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <filesystem>
#include <set>

namespace halvex::test
{
namespace
{
const juce::String lv2Uri ("https://www.tolvane.com/plugins/halvex-delay");
const juce::String sourceArchiveName ("tolvane-halvex-delay-" + version + "-source.tar.gz");
const juce::String appId ("com.tolvane.HalvexDelay");

/** Every regular file under a folder, by its path from there, sorted. */
std::vector<std::string> FilesUnder (const juce::File& folder)
{
    std::vector<std::string> files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        files.push_back (file.getRelativePathFrom (folder).toStdString());

    std::sort (files.begin(), files.end());
    return files;
}

//==============================================================================
// What the plug-in's binaries may load: the C and C++ runtimes, and FreeType and fontconfig for
// JUCE's graphics. Two more that FreeType itself loads (Debian's links both): zlib, with which
// JUCE inflates its Unicode tables for text layout, and libpng, whose decoder JUCE's cursor-image
// lookup reaches (Debian's libpng16.a cannot go into a shared object). ALSA for the standalone
// app, whose audio it is. Audio codecs and libjpeg (whose soname differs between distributions)
// must not be among them; the processor's own dynamic loader may.
const std::set<std::string> runtimeAndGraphics { "libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1",
                                                 "libpthread.so.0", "libdl.so.2", "librt.so.1",
                                                 "libfreetype.so.6", "libfontconfig.so.1", "libz.so.1", "libpng16.so.16" };

struct PluginBinary
{
    juce::File file;
    bool isStandalone;
};

void ExpectOnlyRuntimeAndGraphicsLibraries (const Target& target, const std::vector<PluginBinary>& binaries)
{
    for (const auto& [file, isStandalone] : binaries)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (ElfMachine (file), target.elfMachine) << file.getFullPathName();
        const auto libraries = NeededLibraries (file);
        std::string list;

        for (const auto& library : libraries)
            list += library + " ";

        // The list was read at all: every one of them needs these.
        EXPECT_NE (std::find (libraries.begin(), libraries.end(), "libc.so.6"), libraries.end()) << list;
        EXPECT_NE (std::find (libraries.begin(), libraries.end(), "libfreetype.so.6"), libraries.end()) << list;

        for (const auto& library : libraries)
            EXPECT_TRUE (runtimeAndGraphics.count (library) == 1 || library == target.loader
                         || (isStandalone && library == "libasound.so.2"))
                << file.getFileName() << " needs " << library << " (all: " << list << ")";
    }
}

//==============================================================================
/** VST3 lists the parameters and programs in the plug-in's order, with the wrapper's bypass and
    program parameters last; LV2 its control ports in their order, the enabled port (its bypass)
    first and the transport's ports last, and the presets in the order lilv finds them, which
    differs between processors. */
void ExpectTheParametersAndPrograms (const InfoListing& info, bool isVst3)
{
    const std::vector<std::string> effectIds { "input",    "stereo",   "mix",      "feedback", "time_a",   "time_b",
                                               "mode",     "units",    "hp_freq",  "lp_freq",  "eq_boost", "eq_freq",
                                               "lfo_amnt", "lfo_sped", "chorus",   "comp" };
    ASSERT_EQ (info.parameterIds.size(), effectIds.size() + (isVst3 ? 2 : 3));
    ASSERT_EQ (info.programs.size(), 15u);

    if (isVst3)
    {
        EXPECT_EQ (std::vector<std::string> (info.parameterIds.begin(), info.parameterIds.begin() + 16), effectIds);
        EXPECT_EQ (info.programs.front(), "Default");
        EXPECT_EQ (info.programs.back(), "Warm Overdrive");
    }
    else
    {
        std::vector<std::string> expected { "sym:enabled" };
        expected.insert (expected.end(), effectIds.begin(), effectIds.end());
        expected.insert (expected.end(), { "sym:bpm", "sym:beats_per_bar" });
        EXPECT_EQ (info.parameterIds, expected);
        const std::set<std::string> programs (info.programs.begin(), info.programs.end());
        EXPECT_EQ (programs.size(), 15u);
        EXPECT_TRUE (programs.count ("Default") == 1 && programs.count ("Warm Overdrive") == 1);
    }
}

//==============================================================================
/** The package for one processor, unpacked once for its tests. */
class DebianPackageTest : public ::testing::TestWithParam<Target>
{
protected:
    void SetUp() override
    {
        if (scratch == nullptr || unpackedFor != Architecture().debianArchitecture)
        {
            scratch = std::make_unique<ScratchFolder>();
            root = *scratch / "root";
            Output ({ HALVEX_DPKG_DEB, "--extract", PathOf (Architecture().Deb()), PathOf (root) });
            unpackedFor = Architecture().debianArchitecture;
        }
    }

    static void TearDownTestSuite() { scratch.reset(); }

    static const Target& Architecture() { return GetParam(); }
    static juce::File Deb() { return Architecture().Deb(); }

    static inline std::unique_ptr<ScratchFolder> scratch;
    static inline juce::File root;
    static inline std::string unpackedFor;

    static juce::File Vst3Bundle() { return root.getChildFile ("usr/lib/vst3").getChildFile (vst3BundleName); }
    static juce::File Lv2Bundle() { return root.getChildFile ("usr/lib/lv2").getChildFile (lv2BundleName); }
};

// Each tag lintian still reports, and why it stays. Anything else fails the test.
TEST_P (DebianPackageTest, LintianFindsNoErrorAndNoTagBeyondTheReviewedOnes)
{
    const std::set<std::string> reviewed {
        // The release build compiles with the project's flags, not dpkg-buildflags': no
        // _FORTIFY_SOURCE, which would rebuild the framework for checked copies of string
        // calls the engine never makes. Informational.
        "hardening-no-fortify-functions",
        // Not ours: HarfBuzz's language codes "mor" and "nam", and the LV2 specification's own
        // texts, which JUCE's LV2 hosting carries (in halvex); and "TEh", four bytes of the
        // aarch64 programs' machine code that read as a word.
        "spelling-error-in-binary",
    };
    const std::set<std::string> reviewedMisspellings { "explicity", "faciliate", "fuction", "implemenation", "mor",
                                                       "nam",       "reciever",  "suported", "TEh" };

    const auto result = RunProgram ({ HALVEX_LINTIAN, "--display-level", ">=pedantic", "--display-experimental",
                                      "--tag-display-limit", "0", PathOf (Deb()) });
    EXPECT_EQ (result.exitCode, 0) << result.out << result.err;

    // Every line is a hint: tag, then its context.
    static const std::regex hint (R"(^([EWIPXO]): tolvane-halvex-delay: (\S+)(?: (\S+))?)");

    for (const auto& line : Lines (result.out))
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_search (text, match, hint)) << "not a lintian hint: " << text;

        EXPECT_NE (match[1], "E") << text;
        EXPECT_EQ (reviewed.count (match[2]), 1u) << text;

        if (match[2] == "spelling-error-in-binary")
        {
            EXPECT_EQ (reviewedMisspellings.count (match[3]), 1u) << text;
        }
    }
}

TEST_P (DebianPackageTest, InstallsExactlyTheBundlesProgramsDocumentationAndManualPages)
{
    const std::vector<std::string> expected {
        "usr/bin/halvex",
        "usr/bin/tolvane-halvex-delay",
        "usr/lib/clap/TolVANE Halvex Delay.clap",
        "usr/lib/lv2/TolVANE Halvex Delay.lv2/dsp.ttl",
        "usr/lib/lv2/TolVANE Halvex Delay.lv2/libTolVANE Halvex Delay.so",
        "usr/lib/lv2/TolVANE Halvex Delay.lv2/manifest.ttl",
        "usr/lib/lv2/TolVANE Halvex Delay.lv2/ui.ttl",
        "usr/lib/vst3/TolVANE Halvex Delay.vst3/Contents/Resources/moduleinfo.json",
        "usr/lib/vst3/TolVANE Halvex Delay.vst3/" + Architecture().Vst3Binary().toStdString(),
        "usr/share/applications/com.tolvane.HalvexDelay.desktop",
        "usr/share/doc/tolvane-halvex-delay/README",
        "usr/share/doc/tolvane-halvex-delay/changelog.gz",
        "usr/share/doc/tolvane-halvex-delay/copyright",
        "usr/share/icons/hicolor/256x256/apps/com.tolvane.HalvexDelay.png",
        "usr/share/icons/hicolor/scalable/apps/com.tolvane.HalvexDelay.svg",
        "usr/share/man/man1/halvex.1.gz",
        "usr/share/man/man1/tolvane-halvex-delay.1.gz",
        "usr/share/metainfo/com.tolvane.HalvexDelay.metainfo.xml",
    };
    EXPECT_EQ (FilesUnder (root), expected);

    // As dpkg will install them: owned by root.
    static const std::regex entry (R"(^\S+ (\S+) +\d+ \S+ \S+ \./(.*)$)");
    int entries = 0;

    for (const auto& line : Lines (Output ({ HALVEX_DPKG_DEB, "--contents", PathOf (Deb()) })))
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, match, entry)) << text;
        EXPECT_EQ (match[1], "root/root") << text;
        ++entries;
    }

    EXPECT_GT (entries, (int) expected.size());

    const auto copyright = root.getChildFile ("usr/share/doc/tolvane-halvex-delay/copyright").loadFileAsString();
    EXPECT_TRUE (copyright.startsWith ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_TRUE (copyright.fromLastOccurrenceOf ("\nLicense: AGPL-3\n", false, false).trimStart().startsWith ("GNU AFFERO GENERAL PUBLIC LICENSE"));

    // It says where the source is: the source archive made beside the package.
    const auto source = copyright.fromFirstOccurrenceOf ("\nSource: ", false, false).upToFirstOccurrenceOf ("\nComment:", false, false);
    EXPECT_TRUE (source.startsWith (sourceArchiveName + ", ")) << source;
    EXPECT_TRUE (packageFolder.getChildFile (sourceArchiveName).existsAsFile());
}

// What a desktop's menu and software centre read, as their own validators see it, and the files
// the entry and the metainfo name.
TEST_P (DebianPackageTest, DesktopEntryAndMetainfoValidateAndNameWhatThePackageHolds)
{
    const auto share = root.getChildFile ("usr/share");
    const auto entry = share.getChildFile ("applications/" + appId + ".desktop");
    const auto metainfo = share.getChildFile ("metainfo/" + appId + ".metainfo.xml");

    const auto desktopCheck = RunProgram ({ HALVEX_DESKTOP_FILE_VALIDATE, PathOf (entry) });
    EXPECT_EQ (desktopCheck.exitCode, 0) << desktopCheck.out << desktopCheck.err;
    EXPECT_EQ (desktopCheck.out + desktopCheck.err, "");

    const auto appstreamCheck = RunProgram ({ HALVEX_APPSTREAMCLI, "validate", "--no-net", PathOf (metainfo) });
    EXPECT_EQ (appstreamCheck.exitCode, 0) << appstreamCheck.out << appstreamCheck.err;

    juce::StringPairArray keys;

    for (const auto& line : Lines (entry.loadFileAsString().toStdString()))
        keys.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    EXPECT_TRUE (root.getChildFile ("usr/bin").getChildFile (keys["Exec"]).existsAsFile()) << keys["Exec"];
    EXPECT_TRUE (keys["Categories"].contains ("Audio;")) << keys["Categories"];

    const auto icons = share.getChildFile ("icons/hicolor");
    EXPECT_TRUE (icons.getChildFile ("scalable/apps/" + keys["Icon"] + ".svg").existsAsFile()) << keys["Icon"];
    const auto png = juce::ImageFileFormat::loadFrom (icons.getChildFile ("256x256/apps/" + keys["Icon"] + ".png"));
    EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (256, 256)) << keys["Icon"];

    const auto component = juce::parseXML (metainfo);
    ASSERT_NE (component, nullptr);
    EXPECT_EQ (component->getStringAttribute ("type"), "desktop-application");
    const auto* launchable = component->getChildByName ("launchable");
    const auto* releases = component->getChildByName ("releases");
    ASSERT_TRUE (launchable != nullptr && releases != nullptr && releases->getChildByName ("release") != nullptr);
    EXPECT_EQ (launchable->getAllSubText(), entry.getFileName());
    EXPECT_EQ (releases->getChildByName ("release")->getStringAttribute ("version"), version);
}

TEST_P (DebianPackageTest, ControlHasTheProjectVersionAndDependsOnWhatTheBinariesLoad)
{
    const auto field = [this] (const char* name)
    { return juce::String (Output ({ HALVEX_DPKG_DEB, "--field", PathOf (Deb()), name })).trim(); };

    EXPECT_EQ (field ("Package"), "tolvane-halvex-delay");
    EXPECT_EQ (field ("Version"), version);
    EXPECT_EQ (field ("Architecture").toStdString(), Architecture().debianArchitecture);
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Provides").contains ("lv2-plugin"));
    EXPECT_TRUE (field ("Provides").contains ("clap-plugin"));
    EXPECT_TRUE (field ("Built-Using").startsWith ("libjpeg-turbo (= ")) << field ("Built-Using");
    EXPECT_EQ (field ("Homepage"), "") << "an address the project does not have";

    std::set<std::string> depends;

    for (const auto& item : juce::StringArray::fromTokens (field ("Depends"), ",", ""))
        depends.insert (item.trim().upToFirstOccurrenceOf (" ", false, false).toStdString());

    EXPECT_EQ (depends.count ("fonts-urw-base35"), 1u) << "the editor's face";
    // The standalone app loads libjack itself when it is there, so the package only recommends it.
    EXPECT_EQ (field ("Recommends"), "libjack-jackd2-0 | libjack-0.125");

    // Every library any of the binaries loads comes with a package the package depends on.
    std::set<std::string> libraries;

    for (const auto& binary : root.findChildFiles (juce::File::findFiles, true))
        if (binary.getParentDirectory().getFileName() == "bin" || binary.hasFileExtension ("so"))
            for (const auto& library : NeededLibraries (binary))
                libraries.insert (library);

    EXPECT_EQ (libraries.count ("libFLAC.so.12"), 1u) << "halvex keeps its audio formats";

    std::vector<std::string> search { HALVEX_DPKG_QUERY, "--search" };

    for (const auto& library : libraries)
        search.push_back ("*/" + Architecture().Multiarch().toStdString() + "/" + library);

    const auto owners = Lines (Output (search)); // "package:arch: /usr/lib/x86_64-linux-gnu/library"

    for (const auto& library : libraries)
    {
        const auto line = std::find_if (owners.begin(), owners.end(),
                                        [&] (const juce::String& owner) { return owner.endsWith ("/" + juce::String (library)); });
        ASSERT_NE (line, owners.end()) << library;
        const auto owner = line->upToFirstOccurrenceOf (":", false, false);
        EXPECT_EQ (depends.count (owner.toStdString()), 1u) << library << " comes with " << owner;
    }
}

TEST_P (DebianPackageTest, PluginBinariesLoadOnlyTheRuntimesAndWhatTheGraphicsNeed)
{
    ExpectOnlyRuntimeAndGraphicsLibraries (Architecture(), {
        { Vst3Bundle().getChildFile (Architecture().Vst3Binary()), false },
        { Lv2Bundle().getChildFile ("libTolVANE Halvex Delay.so"), false },
        { root.getChildFile ("usr/lib/clap/TolVANE Halvex Delay.clap"), false },
        { root.getChildFile ("usr/bin/tolvane-halvex-delay"), true },
    });
}

TEST_P (DebianPackageTest, LilvFindsTheLv2PluginWhereThePackagePutsIt)
{
    const std::vector<std::pair<std::string, std::string>> lv2Path { { "LV2_PATH", PathOf (root.getChildFile ("usr/lib/lv2")) } };

    EXPECT_EQ (Lines (Output ({ HALVEX_LV2LS }, lv2Path)), juce::StringArray (lv2Uri));

    const auto info = Lines (Output ({ HALVEX_LV2INFO, lv2Uri.toStdString() }, lv2Path));
    const auto bundleUrl = "file://" + Lv2Bundle().getFullPathName().replace (" ", "%20");

    EXPECT_TRUE (info.contains ("\tName:              TolVANE Halvex Delay")) << info.joinIntoString ("\n");
    EXPECT_TRUE (info.contains ("\tBundle:            " + bundleUrl + "/")) << bundleUrl;
    EXPECT_TRUE (info.contains ("\tBinary:            " + bundleUrl + "/libTolVANE%20Halvex%20Delay.so"));

    // The factory programs as presets: the first on the line after "Presets:", one per line.
    auto preset = info.indexOf ("\tPresets: ");
    ASSERT_GE (preset, 0);
    int presets = 0;

    while (++preset < info.size() && info[preset].startsWith ("\t         "))
        ++presets;

    EXPECT_EQ (presets, 15);

    // The maintainer has no address, so the TTL gives none (JUCE's own "<>" would name the file).
    const auto dsp = Lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (dsp.contains ("foaf:name \"TolVANE\""));
    EXPECT_FALSE (dsp.contains ("foaf:mbox"));
}

TEST_P (DebianPackageTest, ItsHalvexLoadsItsBundlesAndListsTheParametersAndPrograms)
{
    const auto halvex = PathOf (root.getChildFile ("usr/bin/halvex"));

    for (const auto& bundle : { Vst3Bundle(), Lv2Bundle() })
    {
        const auto named = ReadInfo (Output (Architecture().Run ({ halvex, "info", "--plugin", PathOf (bundle) })));
        EXPECT_EQ (named.bundleLine, "bundle: " + bundle.getFullPathName());
        ExpectTheParametersAndPrograms (named, bundle == Vst3Bundle());
    }

    // Without --plugin, the bundle installed with it.
    EXPECT_EQ (ReadInfo (Output (Architecture().Run ({ halvex, "info" }))).bundleLine, "bundle: " + Vst3Bundle().getFullPathName());
}

//==============================================================================
/** The archive for one processor, unpacked once for its tests. */
class ArchiveTest : public ::testing::TestWithParam<Target>
{
protected:
    void SetUp() override
    {
        if (unpacked == nullptr || unpackedFor != Architecture().debianArchitecture)
        {
            unpacked = std::make_unique<UnpackedArchive> (Architecture());
            unpackedFor = Architecture().debianArchitecture;
        }

        folder = unpacked->folder;
    }

    static void TearDownTestSuite() { unpacked.reset(); }

    static const Target& Architecture() { return GetParam(); }

    static inline std::unique_ptr<UnpackedArchive> unpacked;
    static inline std::string unpackedFor;
    juce::File folder;
};

TEST_P (ArchiveTest, UnpacksToOneFolderWithBothBundlesTheProgramsAndTheNotes)
{
    EXPECT_EQ (unpacked->scratch.FileNames(), juce::StringArray (Architecture().ArchiveFolderName()));

    const std::vector<std::string> expected {
        "COPYRIGHT",
        "INSTALL",
        "LICENSE",
        "TolVANE Halvex Delay.clap",
        "TolVANE Halvex Delay.lv2/dsp.ttl",
        "TolVANE Halvex Delay.lv2/libTolVANE Halvex Delay.so",
        "TolVANE Halvex Delay.lv2/manifest.ttl",
        "TolVANE Halvex Delay.lv2/ui.ttl",
        "TolVANE Halvex Delay.vst3/Contents/Resources/moduleinfo.json",
        "TolVANE Halvex Delay.vst3/" + Architecture().Vst3Binary().toStdString(),
        "halvex",
        "share/applications/com.tolvane.HalvexDelay.desktop",
        "share/icons/hicolor/256x256/apps/com.tolvane.HalvexDelay.png",
        "share/icons/hicolor/scalable/apps/com.tolvane.HalvexDelay.svg",
        "share/metainfo/com.tolvane.HalvexDelay.metainfo.xml",
        "tolvane-halvex-delay",
    };
    EXPECT_EQ (FilesUnder (folder), expected);

    const auto note = folder.getChildFile ("INSTALL").loadFileAsString();
    EXPECT_TRUE (note.contains ("~/.vst3") && note.contains ("~/.lv2") && note.contains ("~/.clap")) << note;
    EXPECT_TRUE (note.contains ("cp -R share/. ~/.local/share/")) << note;
    EXPECT_TRUE (note.startsWith (juce::String ("TolVANE Halvex Delay for Linux (" + Architecture().machine + ")\n"))) << note;
}

TEST_P (ArchiveTest, PluginBinariesLoadOnlyTheRuntimesAndWhatTheGraphicsNeed)
{
    ExpectOnlyRuntimeAndGraphicsLibraries (Architecture(), {
        { folder.getChildFile (vst3BundleName).getChildFile (Architecture().Vst3Binary()), false },
        { folder.getChildFile (lv2BundleName).getChildFile ("libTolVANE Halvex Delay.so"), false },
        { folder.getChildFile ("TolVANE Halvex Delay.clap"), false },
        { folder.getChildFile ("tolvane-halvex-delay"), true },
    });
}

// The archive's plug-in is the tested build's, stripped, or the same code built for another
// processor: it must sound exactly the same.
TEST_P (ArchiveTest, ItsHalvexRendersTheDemoThroughItsOwnBundleAsTheBuildDoes)
{
    const ScratchFolder out;
    const std::vector<std::string> demo { "--program", "Dub Reggae 1", "--bpm", "120", "--seconds", "1", "--quiet" };

    auto fromArchive = std::vector<std::string> { PathOf (folder.getChildFile ("halvex")), "render", out.Path ("archive.wav"),
                                                  "--plugin", PathOf (folder.getChildFile (vst3BundleName)) };
    fromArchive.insert (fromArchive.end(), demo.begin(), demo.end());
    Output (Architecture().Run (fromArchive));

    auto fromBuild = std::vector<std::string> { PathOf (halvexBinary), "render", out.Path ("build.wav"), "--plugin", PathOf (vst3Path) };
    fromBuild.insert (fromBuild.end(), demo.begin(), demo.end());
    Output (fromBuild);

    const auto archive = ReadAudio (out / "archive.wav");
    const auto build = ReadAudio (out / "build.wav");
    ASSERT_EQ (archive.samples.getNumChannels(), 2);
    EXPECT_GT (archive.samples.getMagnitude (0, archive.samples.getNumSamples()), 0.1f);
    EXPECT_TRUE (BitIdentical (archive.samples, build.samples));

    // Without --plugin, the bundle beside it.
    EXPECT_EQ (ReadInfo (Output (Architecture().Run ({ PathOf (folder.getChildFile ("halvex")), "info" }))).bundleLine,
               "bundle: " + folder.getChildFile (vst3BundleName).getFullPathName());
}

INSTANTIATE_TEST_SUITE_P (Artefacts, DebianPackageTest, ::testing::ValuesIn (builtTargets), NameOfTarget);
INSTANTIATE_TEST_SUITE_P (Artefacts, ArchiveTest, ::testing::ValuesIn (builtTargets), NameOfTarget);

//==============================================================================
std::set<std::string> Prefixed (const std::string& prefix, const juce::StringArray& names)
{
    std::set<std::string> result;

    for (const auto& name : names)
        result.insert (prefix + name.toStdString());

    return result;
}

/** Every file under a tree but a Git folder's, by its path from there. */
juce::StringArray TreeFiles (const std::filesystem::path& top)
{
    juce::StringArray files;

    for (auto entry = std::filesystem::recursive_directory_iterator (top); entry != std::filesystem::recursive_directory_iterator(); ++entry)
    {
        if (entry->path().filename() == ".git")
            entry.disable_recursion_pending();
        else if (! entry->is_directory())
            files.add (entry->path().lexically_relative (top).string());
    }

    return files;
}

::testing::AssertionResult NoneOf (const std::set<std::string>& names, const char* what)
{
    if (names.empty())
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure() << names.size() << " " << what << ", among them:";
    int shown = 0;

    for (auto name = names.begin(); name != names.end() && shown < 10; ++name, ++shown)
        failure << "\n  " << *name;

    return failure;
}

// The AGPL's promise: this project's tree as committed, and the JUCE tree the build used.
TEST (SourceArchiveTest, HoldsTheCommittedTreeAndTheJuceTreeTheBinariesWereBuiltFrom)
{
    const auto top = "tolvane-halvex-delay-" + version.toStdString() + "/";
    std::set<std::string> held;

    for (const auto& name : Lines (Output ({ HALVEX_TAR, "--list", "--gzip", "--file", PathOf (packageFolder.getChildFile (sourceArchiveName)) })))
        if (! name.endsWith ("/"))
            held.insert (name.toStdString());

    auto expected = Prefixed (top, Lines (Output ({ HALVEX_GIT, "-C", HALVEX_SOURCE_DIR, "ls-tree", "-r", "--name-only", "HEAD" })));
    expected.merge (Prefixed (top + "juce/", TreeFiles (HALVEX_JUCE_DIR)));

    ASSERT_GT (expected.size(), 1000u);
    EXPECT_TRUE (expected.count (top + "README.md") == 1 && expected.count (top + "juce/modules/juce_core/juce_core.cpp") == 1);

    std::set<std::string> missing, extra;
    std::set_difference (expected.begin(), expected.end(), held.begin(), held.end(), std::inserter (missing, missing.end()));
    std::set_difference (held.begin(), held.end(), expected.begin(), expected.end(), std::inserter (extra, extra.end()));
    EXPECT_TRUE (NoneOf (missing, "files missing"));
    EXPECT_TRUE (NoneOf (extra, "files that are neither committed nor JUCE's"));
}

// The JUCE under juce/ is the one the binaries were built from, so it carries our patches: each
// one's mark in the file it changes first, and the patches themselves in the project's part.
TEST (SourceArchiveTest, ItsJuceTreeCarriesOurPatches)
{
    const auto top = "tolvane-halvex-delay-" + version.toStdString() + "/";
    const auto archive = PathOf (packageFolder.getChildFile (sourceArchiveName));
    const auto shipped = [&] (const std::string& path)
    { return Output ({ HALVEX_TAR, "--extract", "--gzip", "--to-stdout", "--file", archive, top + path }); };

    const auto patches = juce::File (HALVEX_SOURCE_DIR).getChildFile ("patches/juce").findChildFiles (juce::File::findFiles, false, "*.patch");
    ASSERT_FALSE (patches.isEmpty());
    for (const auto& patch : patches)
    {
        const auto text = patch.loadFileAsString();
        const auto changed = text.fromFirstOccurrenceOf ("\n+++ ", false, false).fromFirstOccurrenceOf ("/", false, false)
                                 .upToFirstOccurrenceOf ("\n", false, false).trimEnd();
        ASSERT_TRUE (changed.isNotEmpty()) << patch.getFileName();
        const auto mark = "halvex-patch: " + patch.getFileNameWithoutExtension().toStdString();
        EXPECT_NE (shipped ("juce/" + changed.toStdString()).find (mark), std::string::npos) << changed;
        EXPECT_EQ (shipped ("patches/juce/" + patch.getFileName().toStdString()), text.toStdString()) << patch.getFileName();
    }
}

} // namespace
} // namespace halvex::test
