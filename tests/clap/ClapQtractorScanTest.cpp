// Debian's Qtractor finds CLAP plug-ins with a scanner program of its own, run headless before
// anything is shown: what it reports of the built .clap is what Qtractor lists in its plug-in menu.
#include "../e2e/E2eHelpers.h"

namespace halvex::test
{
namespace
{
// The scanner reads "TYPE:FILE" lines on its input and answers each plug-in the file holds with
// "TYPE|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|id".
TEST (ClapQtractorScanTest, QtractorsScannerListsTheEffectWithItsPortsControlsAndWindow)
{
    const std::string clap = HALVEX_CLAP_FILE;
    const auto result = RunProgram ({ "/bin/sh", "-c", "printf '%s\\n' \"CLAP:$1\" | \"$0\"", HALVEX_QTRACTOR_SCAN, clap });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto lines = juce::StringArray::fromLines (juce::String (result.out).trim());
    ASSERT_EQ (lines.size(), 1) << result.out << result.err;

    const auto fields = juce::StringArray::fromTokens (lines[0], "|", "");
    ASSERT_EQ (fields.size(), 9) << lines[0];
    EXPECT_EQ (fields[0], "CLAP");
    EXPECT_EQ (fields[1], "TolVANE Halvex Delay");
    EXPECT_EQ (fields[2], "2:2") << "audio in:out";
    EXPECT_EQ (fields[3], "0:0") << "MIDI in:out";
    EXPECT_EQ (fields[4], "16:0") << "controls in:out";
    const auto flags = juce::StringArray::fromTokens (fields[5], ",", "");
    for (const char* flag : { "GUI", "EXT", "RT" })
        EXPECT_TRUE (flags.contains (flag)) << flag << " missing from " << fields[5];
    EXPECT_EQ (fields[6].toStdString(), clap);
    EXPECT_EQ (fields[7], "0");
}
} // namespace
} // namespace halvex::test
