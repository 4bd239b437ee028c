// halvex info and plot, and lilv's own tools, on the built bundles.
#include "E2eHelpers.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace halvex::test
{
namespace
{
// This is the plug-in URI that lv2ls must print first and that lv2info is asked to describe.
const juce::String lv2Uri ("https://www.tolvane.com/plugins/halvex-delay");

juce::StringArray Lines (const std::string& text)
{
    // fromLines splits the output on line breaks, so lines[0] is the first printed line.
    return juce::StringArray::fromLines (juce::String::fromUTF8 (text.c_str()));
}

int CountLinesContaining (const juce::StringArray& lines, const juce::String& text)
{
    // The helper counts matches instead of finding one, so an expected count of 1 fails both when
    // a row is missing and when it is printed twice.
    return (int) std::count_if (lines.begin(), lines.end(), [&] (const juce::String& line) { return line.contains (text); });
}

TEST (InfoTest, ListsEveryParameterWithItsIdNameDefaultAndTextsAndEveryProgram)
{
    const auto result = RunHalvex ({ "info" }); // this build's VST3 bundle
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = Lines (result.out);

    // On empty output, lines[0] is an empty string rather than an out-of-range access, so this
    // check fails cleanly with what was printed.
    EXPECT_TRUE (lines[0].startsWith ("TolVANE Halvex Delay 1.0.0 by TolVANE (VST3, Fx)")) << lines[0];

    // Each row must appear inside a single output line exactly as written, including column
    // spacing and both quoted text columns.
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

    // Program lines are matched by their indentation and index followed by the name, so "  0
    // Default" cannot match a parameter row.
    EXPECT_EQ (CountLinesContaining (lines, "  0   Default"), 1);
    EXPECT_EQ (CountLinesContaining (lines, "  14  Warm Overdrive"), 1);
}

TEST (InfoTest, DescribesTheLv2BundleToo)
{
    const auto result = RunHalvex ({ "info", lv2Path.getFullPathName().toStdString() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // An empty stderr shows that loading the LV2 bundle printed no warnings.
    EXPECT_EQ (result.err, "");

    const auto lines = Lines (result.out);
    EXPECT_TRUE (lines[0].startsWith ("TolVANE Halvex Delay")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("(LV2")) << lines[0];

    // The spaces on both sides keep an id from matching inside a longer word on some other line.
    for (const auto* id : { " input ", " feedback ", " time_a ", " comp " })
        EXPECT_EQ (CountLinesContaining (lines, id), 1) << id;

    EXPECT_EQ (CountLinesContaining (lines, "Dub Reggae 1"), 1);
}

TEST (HelpTest, DocumentsTheCommandsAndEveryOption)
{
    const auto result = RunHalvex ({ "--help" });
    ASSERT_EQ (result.exitCode, 0);

    // Each text is searched anywhere in stdout, so the help may order and word things freely
    // around them.
    for (const auto* text : { "halvex info [BUNDLE]", "halvex render [IN] OUT", "halvex plot OUT.png", "--plugin", "--program",
                              "--set ID=VALUE", "--state FILE", "--save-state FILE", "--bpm", "--numerator", "--no-transport",
                              "--rate", "--block", "--seconds", "--bypass", "--quiet", "Exit status" })
        EXPECT_NE (result.out.find (text), std::string::npos) << text;
}

// The search stops at the first pixel exactly equal to the colour, so one such pixel is enough,
// while blended edge pixels do not count.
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
    // plot also takes --save-state, which lets the test check below that the program was really
    // applied.
    const auto result = RunHalvex ({ "plot", scratch.Path ("echoes.png"), "--program", "Dub Reggae 1", "--save-state", scratch.Path ("s") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (scratch / "echoes.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 720);
    EXPECT_TRUE (HasColour (image, juce::Colour (0xff2f6db5))) << "left channel";
    EXPECT_TRUE (HasColour (image, juce::Colour (0xffd2691e))) << "right channel";

    // Parameters are saved as text with four decimals, so the check compares against "0.2000".
    const auto state = ReadSavedState (scratch / "s");
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("mix"), "0.2000");
}

//==============================================================================
// lilv, the reference LV2 host library, reads the bundle. LV2_PATH limits it to this build.
TEST (LilvTest, Lv2lsFindsThePlugin)
{
    // LV2_PATH is set to the folder that holds the built bundle, so lilv looks for bundles in that
    // folder.
    const auto result = RunProgram ({ HALVEX_LV2LS }, { { "LV2_PATH", lv2Path.getParentDirectory().getFullPathName().toStdString() } });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // indexOf compares whole lines, so the result is 0 only when the URI alone is the very first
    // line. It is -1 when the URI is not listed at all.
    EXPECT_EQ (Lines (result.out).indexOf (lv2Uri), 0) << result.out;
    // An empty stderr means lilv raised no complaint while reading the bundle.
    EXPECT_EQ (result.err, "");
}

/** One port as lv2info describes it. */
struct PortSeen
{
    // The fields are kept as the printed text, so tests compare against lv2info's own formatting,
    // such as "0.000000".
    juce::String symbol, name, minimum, maximum, defaultValue, designation;
    // These lists can run over several lines of lv2info output, one value per line.
    juce::StringArray types, properties, scalePoints;
};

/** The ports lv2info lists, by index. */
std::map<int, PortSeen> PortsIn (const juce::StringArray& lines)
{
    // The parser walks the output once. port is the port being filled, and list is the multi-line
    // field that takes bare continuation lines.
    std::map<int, PortSeen> ports;
    // Pointers to std::map elements stay valid when later ports are inserted, so port can be kept
    // across iterations.
    PortSeen* port = nullptr;
    juce::StringArray* list = nullptr;

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        const auto field = [&] (const char* label) { return trimmed.fromFirstOccurrenceOf (label, false, false).trim(); };

        // Port headers are matched untrimmed by their leading tab. getIntValue reads the leading
        // digits after "Port ", so "\tPort 9:" becomes key 9.
        if (line.startsWith ("\tPort "))
        {
            port = &ports[line.fromFirstOccurrenceOf ("Port ", false, false).getIntValue()];
            list = nullptr;
        }
        else if (port == nullptr || trimmed.isEmpty())
            continue;
        else if (trimmed.startsWith ("Type:"))        (list = &port->types)->add (field ("Type:"));
        else if (trimmed.startsWith ("Properties:"))  (list = &port->properties)->add (field ("Properties:"));
        else if (trimmed.startsWith ("Scale Points:")) list = &port->scalePoints;
        else if (trimmed.startsWith ("Symbol:"))      { port->symbol = field ("Symbol:"); list = nullptr; }
        else if (trimmed.startsWith ("Name:"))        { port->name = field ("Name:"); list = nullptr; }
        else if (trimmed.startsWith ("Minimum:"))     { port->minimum = field ("Minimum:"); list = nullptr; }
        else if (trimmed.startsWith ("Maximum:"))     { port->maximum = field ("Maximum:"); list = nullptr; }
        else if (trimmed.startsWith ("Default:"))     { port->defaultValue = field ("Default:"); list = nullptr; }
        else if (trimmed.startsWith ("Designation:")) { port->designation = field ("Designation:"); list = nullptr; }
        else if (list != nullptr)                     list->add (trimmed);
    }

    return ports;
}

TEST (LilvTest, Lv2infoShowsEveryKnobAsAControlPortAndRequiresNoFeature)
{
    const auto result = RunProgram ({ HALVEX_LV2INFO, lv2Uri.toStdString() },
                                    { { "LV2_PATH", lv2Path.getParentDirectory().getFullPathName().toStdString() } });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto lines = Lines (result.out);
    // No "Required Features" section means a host can load the plug-in without providing any LV2
    // feature.
    EXPECT_EQ (CountLinesContaining (lines, "Required Features"), 0) << result.out;

    const auto ports = PortsIn (lines);
    // 27 ports are expected: the 9 first-release ports, the 16 knob ports at 9 to 24, and the two
    // transport ports at 25 and 26.
    ASSERT_EQ (ports.size(), 27u) << result.out;

    // The first release's ports keep their places.
    const char* const firstRelease[] { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" };
    // ports.at throws for a missing index, which gtest reports as a failure of this test.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (ports.at (i).symbol, firstRelease[i]) << "port " << i;
    // Ports 4 and 5, "in" and "out", must be optional so hosts may leave them unconnected.
    for (int i : { 4, 5 })
        EXPECT_TRUE (ports.at (i).properties.contains ("http://lv2plug.in/ns/lv2core#connectionOptional")) << ports.at (i).symbol;

    struct KnobPort
    {
        const char* symbol;
        const char* name;
        const char* maximum;
        const char* defaultValue;
        juce::StringArray scalePoints;
    };
    // Knobs carry their normalised value, as every other format and the saved state do;
    // the two choices their position.
    const KnobPort knobs[] {
        { "input",    "Delay gain",     "1.000000", "0.681292", {} },
        { "stereo",   "Stereo width",   "1.000000", "0.700000", {} },
        { "mix",      "Dry/wet",        "1.000000", "0.300000", {} },
        { "feedback", "Feedback",       "1.000000", "0.272727", {} },
        { "time_a",   "Delay A",        "1.000000", "0.187500", {} },
        { "time_b",   "Delay B",        "1.000000", "0.125000", {} },
        { "mode",     "Delay mode",     "9.000000", "2.000000",
          { "0 = \"Link A-B\"", "1 = \"Stereo\"", "2 = \"Pingpong\"", "3 = \"Stereo rev.\"", "4 = \"Pong rev.\"" } },
        { "units",    "Units",          "5.000000", "0.000000", { "0 = \"16ths\"", "1 = \"16ths/10\"", "2 = \"Sec\"", "3 = \"Msec\"" } },
        { "hp_freq",  "Highpass freq.", "1.000000", "0.000000", {} },
        { "lp_freq",  "Lowpass freq.",  "1.000000", "1.000000", {} },
        { "eq_boost", "EQ boost",       "1.000000", "0.500000", {} },
        { "eq_freq",  "EQ freq.",       "1.000000", "0.500000", {} },
        { "lfo_amnt", "LFO amount",     "1.000000", "0.000000", {} },
        { "lfo_sped", "LFO speed",      "1.000000", "0.500000", {} },
        { "chorus",   "Chorus",         "1.000000", "0.000000", {} },
        { "comp",     "Compressor",     "1.000000", "0.000000", {} },
    };

    // Knob i is expected at port 9 + i, so the knobs fill ports 9 to 24 in the table's order.
    for (int i = 0; i < 16; ++i)
    {
        const auto& port = ports.at (9 + i);
        const auto& knob = knobs[i];
        EXPECT_EQ (port.symbol, knob.symbol) << "port " << 9 + i;
        EXPECT_EQ (port.name, knob.name) << knob.symbol;
        EXPECT_TRUE (port.types.contains ("http://lv2plug.in/ns/lv2core#InputPort")) << knob.symbol;
        EXPECT_TRUE (port.types.contains ("http://lv2plug.in/ns/lv2core#ControlPort")) << knob.symbol;
        EXPECT_EQ (port.minimum, "0.000000") << knob.symbol;
        EXPECT_EQ (port.maximum, knob.maximum) << knob.symbol;
        EXPECT_EQ (port.defaultValue, knob.defaultValue) << knob.symbol;

        // A sorted copy makes the check independent of the order lv2info prints scale points in.
        // The expected lists are already in sorted order.
        auto scalePoints = port.scalePoints;
        scalePoints.sort (false);
        EXPECT_EQ (scalePoints, knob.scalePoints) << knob.symbol;
        // Comparing with a bool checks both directions: choice ports must carry both enumeration
        // and integer, and every other knob must carry neither.
        const bool choice = ! knob.scalePoints.isEmpty();
        EXPECT_EQ (port.properties.contains ("http://lv2plug.in/ns/lv2core#enumeration"), choice) << knob.symbol;
        EXPECT_EQ (port.properties.contains ("http://lv2plug.in/ns/lv2core#integer"), choice) << knob.symbol;
    }

    // Tempo and metre for hosts that describe their transport on ports.
    EXPECT_EQ (ports.at (25).designation, "http://lv2plug.in/ns/ext/time#beatsPerMinute");
    // The defaults are 120 beats per minute and 4 beats per bar.
    EXPECT_EQ (ports.at (25).defaultValue, "120.000000");
    EXPECT_EQ (ports.at (26).designation, "http://lv2plug.in/ns/ext/time#beatsPerBar");
    EXPECT_EQ (ports.at (26).defaultValue, "4.000000");
    // Both transport ports must be optional, so hosts without such ports can still run the
    // plug-in.
    for (int i : { 25, 26 })
        EXPECT_TRUE (ports.at (i).properties.contains ("http://lv2plug.in/ns/lv2core#connectionOptional")) << i;
}

} // namespace
} // namespace halvex::test
