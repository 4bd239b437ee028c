// Every bad input to halvex ends in one line on stderr, a non-zero exit and no output file:
// 2 for a command line that cannot be run, 1 for what fails while running it.
#include "E2eHelpers.h"

namespace halvex::test
{
namespace
{
// One bad command line and what halvex must answer it with: the exit status, and a piece of text
// that the single stderr line has to contain somewhere, not the whole line.
struct Case
{
    std::vector<std::string> arguments; // "@name" stands for a file in the test's folder
    // 2 where the command line itself cannot be run, 1 where running it fails.
    int exitCode;
    std::string message;
};

// An "@" name exists only if SetUp makes it (not-audio.wav, empty.vst3, empty.lv2, input.wav,
// mono.wav); every other one is missing on purpose, and no-folder is never created, so paths under
// it have no folder to land in.
const Case cases[] {
    // the command line itself
    { { "frobnicate" },                                          2, "unknown command 'frobnicate'" },
    { { "render" },                                              2, "render needs [IN] OUT" },
    { { "render", "@a.wav", "@b.wav", "@c.wav" },                2, "render needs [IN] OUT" },
    { { "render", "@out.mp3" },                                  2, "out.mp3 is not a .wav, .aif, .aiff or .flac file" },
    { { "render", "@out.wav", "--bogus" },                       2, "unknown option --bogus" },
    { { "render", "@out.wav", "--block" },                       2, "--block needs a value" },
    { { "render", "@out.wav", "--block", "0" },                  2, "--block must lie between 1 and 65536" },
    { { "render", "@out.wav", "--block", "2.5" },                2, "--block needs a whole number" },
    { { "render", "@out.wav", "--rate", "fast" },                2, "--rate needs a number, not 'fast'" },
    { { "render", "@out.wav", "--bpm", "0" },                    2, "--bpm must lie between 1 and 999" },
    { { "render", "@out.wav", "--seconds", "-1" },               2, "--seconds must lie between 0 and 3600" },
    { { "render", "@out.wav", "--set", "feedback=1.5" },         2, "--set feedback must lie between 0 and 1" },
    { { "render", "@out.wav", "--set", "feedback=-0.1" },        2, "--set feedback must lie between 0 and 1" },
    { { "render", "@out.wav", "--set", "feedback=nan" },         2, "--set feedback needs a number" },
    { { "render", "@out.wav", "--set", "feedback" },             2, "--set needs ID=VALUE" },
    { { "render", "@out.wav", "--bypass=yes" },                  2, "--bypass takes no value" },
    { { "info", "--bypass" },                                    2, "--bypass does not apply to info" },
    { { "info", vst3, "--plugin", vst3 },                        2, "either as an argument or with --plugin" },
    { { "plot", "@out.wav" },                                    2, "out.wav is not a .png file" },
    { { "plot", "@out.png", "--seconds", "0" },                  2, "plot --seconds must lie above 0" },
    { { "plot", "@out.png", "--quiet" },                         2, "--quiet does not apply to plot" },

    // files
    { { "render", "@missing.wav", "@out.wav" },                  1, "no such file: " },
    { { "render", "@not-audio.wav", "@out.wav" },                1, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
    { { "render", "@input.wav", "@out.wav", "--rate", "96000" }, 1, "is at 44100 Hz and halvex does not resample" },
    { { "render", "@no-folder/out.wav" },                        1, "no such folder" },
    { { "render", "@out.wav", "--save-state", "@no-folder/s" },  1, "no such folder" },
    { { "render", "@out.wav", "--state", "@missing.state" },     1, "no such file: " },
    { { "render", "@out.wav", "--state", "@not-audio.wav" },     1, "is not a saved plug-in state" },
    { { "plot", "@no-folder/out.png" },                          1, "no such folder" },

    // the plug-in
    { { "render", "@out.wav", "--plugin", "@missing.vst3" },     1, "no plug-in bundle at" },
    { { "render", "@out.wav", "--plugin", "@empty.vst3" },       1, "no plug-in found in" },
    { { "info", "@empty.lv2" },                                  1, "no plug-in found in" },
    { { "info", "@not-audio.wav" },                              1, "is neither a .vst3 nor a .lv2 bundle" },
    { { "render", "@mono.wav", "@out.wav", "--plugin", lv2 },    1, "does not take mono in and out" },
    { { "render", "@out.wav", "--program", "No Such Program" },  1, "unknown program 'No Such Program'; the programs are 0 \"Default\"" },
    { { "render", "@out.wav", "--program", "15" },               1, "unknown program '15'" },
    { { "plot", "@out.png", "--program", "nope", "--plugin", lv2 }, 1, "unknown program 'nope'" },
    { { "render", "@out.wav", "--set", "feedbak=0.5" },          1, "unknown parameter 'feedbak'; the IDs are input, stereo, mix" },
};

class CommandErrorsTest : public ::testing::Test
{
protected:
    // Runs before each test, in a fresh scratch folder, and lists the folder last so that the
    // listing holds every file the cases may rely on.
    void SetUp() override
    {
        (scratch / "not-audio.wav").replaceWithText ("this is text\n");
        (scratch / "empty.vst3").createDirectory();
        (scratch / "empty.lv2").createDirectory();
        // Stereo at 44100 Hz for 0.1 s: the rate the "--rate 96000" case expects halvex to refuse
        // rather than resample.
        WriteTestInput (scratch / "input.wav", 2, 44100.0, 0.1);
        // A one-channel input, for the case where the LV2 plug-in refuses mono in and out.
        WriteTestInput (scratch / "mono.wav", 1, 44100.0, 0.1);
        // What every failing case must leave the folder as: no file added, none removed.
        filesBefore = scratch.FileNames();
    }

    // Turns each "@name" into that name's path in the scratch folder, without the "@"; rfind from
    // position 0 tests only the first character, so "@out.wav" becomes the path of out.wav while
    // the bundle paths and options pass unchanged.
    std::vector<std::string> Resolve (const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> resolved;

        for (const auto& argument : arguments)
            resolved.push_back (argument.rfind ("@", 0) == 0 ? scratch.Path (argument.c_str() + 1) : argument);

        return resolved;
    }

    ScratchFolder scratch;
    juce::StringArray filesBefore;
};

// The command as a person would type it, with "@" names as written, for the failure messages.
std::string Describe (const Case& c)
{
    std::string text = "halvex";

    for (const auto& argument : c.arguments)
        text += " " + argument;

    return text;
}

TEST_F (CommandErrorsTest, EachBadInputGivesItsOneLineErrorItsExitStatusAndNoFile)
{
    for (const auto& c : cases)
    {
        // All cases run one after another against the same folder, so a file one case left behind
        // would also fail every later case's listing check.
        const auto result = RunHalvex (Resolve (c.arguments));

        EXPECT_EQ (result.exitCode, c.exitCode) << Describe (c) << "\n" << result.err;
        // The line must start with "halvex: ", position 0 and nowhere else.
        EXPECT_EQ (result.err.rfind ("halvex: ", 0), 0u) << Describe (c) << "\n" << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << Describe (c) << "\n" << result.err;
        // Exactly one newline: a single line, ended.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << Describe (c) << "\n" << result.err;
        EXPECT_EQ (result.out, "") << Describe (c);
        // Comparing whole listings catches an output or temporary file as well as a deleted input.
        EXPECT_EQ (scratch.FileNames(), filesBefore) << Describe (c);
    }
}

TEST_F (CommandErrorsTest, AFailedRenderLeavesAnEarlierOutputAsItWas)
{
    (scratch / "out.wav").replaceWithText ("an earlier render");
    // The command line is accepted and only the program lookup fails, so exit 1 comes after the
    // output path was known; the earlier file must keep its text.
    const auto result = RunHalvex (Resolve ({ "render", "@out.wav", "--program", "No Such Program" }));

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ ((scratch / "out.wav").loadFileAsString(), "an earlier render");
}

TEST_F (CommandErrorsTest, ASuccessfulRenderLeavesNoTemporaryFileBehind)
{
    // Zero seconds is valid for render, unlike plot, and still writes both the FLAC and the state
    // file.
    const auto result = RunHalvex (Resolve ({ "render", "@out.flac", "--save-state", "@out.state", "--seconds", "0" }));
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto expected = filesBefore;
    expected.addArray ({ "out.flac", "out.state" });
    // Sorted case-sensitively so the two new names take their places among the earlier ones, for
    // the comparison with the folder's listing.
    expected.sort (false);
    EXPECT_EQ (scratch.FileNames(), expected);
}

} // namespace
} // namespace halvex::test
