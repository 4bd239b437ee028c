// halvex info and plot, and lilv's own tools, on the built bundles.
#include "E2eHelpers.h"

#include <juce_graphics/juce_graphics.h>

namespace halvex::test
{
namespace
{
const juce::String lv2Uri ("https://www.tolvane.com/plugins/halvex-delay");

juce::StringArray Lines (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String::fromUTF8 (text.c_str()));
}

int CountLinesContaining (const juce::StringArray& lines, const juce::String& text)
{
    return (int) std::count_if (lines.begin(), lines.end(), [&] (const juce::String& line) { return line.contains (text); });
}

TEST (InfoTest, ListsEveryParameterWithItsIdNameDefaultAndTextsAndEveryProgram)
{
    const auto result = RunHalvex ({ "info" }); // this build's VST3 bundle
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = Lines (result.out);

    EXPECT_TRUE (lines[0].startsWith ("TolVANE Halvex Delay 1.0.0 by TolVANE (VST3, Fx)")) << lines[0];

    const juce::StringArray rows {
        "0      input                 Delay gain        0.681292  \"-0.0 dB\"         \"-0.0 dB\"",
        "4      time_a                Delay A           0.187500  \"4 \"              \"4 \"",
        "6      mode                  Delay mode        0.222222  \"Pingpong\"        \"Pingpong\"",
        "10     eq_boost              EQ boost          0.500000  \"  0.0 \"          \"  0.0 \"",
        "15     comp                  Compressor        0.000000  \"0 %\"             \"0 %\"",
        "17     1886548852            Program           0.000000  \"Default\"         \"Default\"",
    };

    for (const auto& row : rows)
        EXPECT_EQ (CountLinesContaining (lines, row), 1) << row;

    EXPECT_EQ (CountLinesContaining (lines, "  0   Default"), 1);
    EXPECT_EQ (CountLinesContaining (lines, "  14  Warm Overdrive"), 1);
}

TEST (InfoTest, DescribesTheLv2BundleToo)
{
    const auto result = RunHalvex ({ "info", lv2Path.getFullPathName().toStdString() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto lines = Lines (result.out);
    EXPECT_TRUE (lines[0].startsWith ("TolVANE Halvex Delay")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("(LV2")) << lines[0];

    for (const auto* id : { " input ", " feedback ", " time_a ", " comp " })
        EXPECT_EQ (CountLinesContaining (lines, id), 1) << id;

    EXPECT_EQ (CountLinesContaining (lines, "Dub Reggae 1"), 1);
}

TEST (HelpTest, DocumentsTheCommandsAndEveryOption)
{
    const auto result = RunHalvex ({ "--help" });
    ASSERT_EQ (result.exitCode, 0);

    for (const auto* text : { "halvex info [BUNDLE]", "halvex render [IN] OUT", "halvex plot OUT.png", "--plugin", "--program",
                              "--set ID=VALUE", "--state FILE", "--save-state FILE", "--bpm", "--numerator", "--no-transport",
                              "--rate", "--block", "--seconds", "--bypass", "--quiet", "Exit status" })
        EXPECT_NE (result.out.find (text), std::string::npos) << text;
}

bool HasColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}

TEST (PlotTest, DrawsBothChannelsOfTheImpulseResponse)
{
    const ScratchFolder scratch;
    const auto result = RunHalvex ({ "plot", scratch.Path ("echoes.png"), "--program", "Dub Reggae 1", "--save-state", scratch.Path ("s") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (scratch / "echoes.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 720);
    EXPECT_TRUE (HasColour (image, juce::Colour (0xff2f6db5))) << "left channel";
    EXPECT_TRUE (HasColour (image, juce::Colour (0xffd2691e))) << "right channel";

    const auto state = ReadSavedState (scratch / "s");
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("mix"), "0.2000");
}

//==============================================================================
// lilv, the reference LV2 host library, reads the bundle. LV2_PATH limits it to this build.
TEST (LilvTest, Lv2lsFindsThePlugin)
{
    const auto result = RunProgram ({ HALVEX_LV2LS }, { { "LV2_PATH", lv2Path.getParentDirectory().getFullPathName().toStdString() } });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (Lines (result.out).indexOf (lv2Uri), 0) << result.out;
    EXPECT_EQ (result.err, "");
}

TEST (LilvTest, Lv2infoListsThePortsWithoutComplaint)
{
    const auto result = RunProgram ({ HALVEX_LV2INFO, lv2Uri.toStdString() },
                                    { { "LV2_PATH", lv2Path.getParentDirectory().getFullPathName().toStdString() } });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto lines = Lines (result.out);

    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" })
        EXPECT_EQ (CountLinesContaining (lines, juce::String ("Symbol:      ") + symbol), 1) << symbol;

    EXPECT_EQ (CountLinesContaining (lines, "Port 8:"), 1);
    EXPECT_EQ (CountLinesContaining (lines, "Port 9:"), 0);
}

} // namespace
} // namespace halvex::test
