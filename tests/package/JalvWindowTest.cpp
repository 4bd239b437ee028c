// The packaged LV2 plug-in's window in jalv's GTK front end, on a virtual display beside a JACK
// server: the host owns its control ports, so a knob turned in the window must reach the host's
// port, and a port the host sets must move the knob.
#include "JackRig.h"
#include "VirtualDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <signal.h>

namespace halvex::test
{
namespace
{
const std::string windowPluginUri = "https://www.tolvane.com/plugins/halvex-delay";

// The "Dry/wet" knob and its value box in the plug-in's window, and the knob's centre.
const juce::Rectangle<int> dryWetCell { 12, 185, 95, 105 };
const juce::Point<int> dryWetKnob { 61, 231 };

class JalvWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        signal (SIGPIPE, SIG_IGN);
        ASSERT_EQ (RunProgram ({ HALVEX_DPKG_DEB, "--extract", PathOf (deb), scratch.Path ("root") }).exitCode, 0);
        ASSERT_FALSE (display.Name().empty()) << "Xvfb gave no display" << Log (scratch / "xvfb.log");
        ASSERT_NE (server.Open ("halvex-test-probe"), nullptr) << Log (scratch / "jackd.log");
    }

    std::unique_ptr<BackgroundProgram> StartJalv (const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments { HALVEX_JALV_GTK };
        arguments.insert (arguments.end(), options.begin(), options.end());
        arguments.push_back (windowPluginUri);
        return std::make_unique<BackgroundProgram> (arguments,
                                                    std::vector<std::pair<std::string, std::string>> {
                                                        { "LV2_PATH", scratch.Path ("root/usr/lib/lv2") },
                                                        { "JACK_DEFAULT_SERVER", server.name },
                                                        { "DISPLAY", display.Name() },
                                                        { "HOME", scratch.Path ("home") },
                                                        // GTK's file chooser keeps its settings in memory: no session bus here.
                                                        { "GSETTINGS_BACKEND", "memory" },
                                                        { "NO_AT_BRIDGE", "1" } },
                                                    jalvLog);
    }

    /** The plug-in's own window inside jalv's: the one of its size that has no name. */
    std::string PluginWindow() const
    {
        std::string found;
        Eventually (30.0, [&]
        {
            for (const auto& line : juce::StringArray::fromLines (display.Run ({ HALVEX_XWININFO, "-root", "-tree" }).out))
                if (line.contains ("(has no name): ()  464x562+0+0"))
                    found = line.trim().upToFirstOccurrenceOf (" ", false, false).toStdString();
            return ! found.empty();
        });
        return found;
    }

    /** jalv's "File, Save": its state, with the values of its ports, into `folder`. */
    bool SaveState (const juce::File& folder) const
    {
        display.Run ({ HALVEX_XDOTOOL, "mousemove", "18", "12", "click", "1" });
        juce::String menu;
        Eventually (10.0, [&]
        {
            for (const auto& line : juce::StringArray::fromLines (display.Run ({ HALVEX_XWININFO, "-root", "-tree" }).out))
                if (line.contains ("\"jalv.gtk3\": (\"jalv.gtk3\" \"Jalv.gtk3\")") && line.contains ("+0+25  +0+25"))
                    menu = line;
            return menu.isNotEmpty();
        });
        if (menu.isEmpty())
        {
            ADD_FAILURE() << "jalv's File menu did not open";
            return false;
        }

        display.Run ({ HALVEX_XDOTOOL, "mousemove", "30", "37", "click", "1" }); // its first item
        std::string dialog;
        Eventually (10.0, [&]
        {
            dialog = juce::String (display.Run ({ HALVEX_XDOTOOL, "search", "--onlyvisible", "--name", "^Save State$" }).out).trim().toStdString();
            return ! dialog.empty();
        });
        if (dialog.empty())
        {
            ADD_FAILURE() << "jalv's Save State dialog did not open";
            return false;
        }

        // No window manager gives it the keyboard: the test does, then types its folder's name,
        // letting the chooser fill itself in first and finish its completions after.
        juce::Thread::sleep (2000);
        display.Run ({ HALVEX_XDOTOOL, "windowfocus", "--sync", dialog });
        display.Run ({ HALVEX_XDOTOOL, "type", "--delay", "20", PathOf (folder) });
        juce::Thread::sleep (1000);
        display.Run ({ HALVEX_XDOTOOL, "key", "Return" });
        return Eventually (10.0, [&] { return folder.getChildFile ("state.ttl").existsAsFile(); });
    }

    ScratchFolder scratch;
    const juce::File jalvLog = scratch / "jalv.log";
    JackServer server { scratch / "jackd.log" };
    VirtualDisplay display { scratch / "xvfb.log", "800x700x24" };
};

/** How many pixels of `area` differ between two pictures of the window. */
int DifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differing;
}

TEST_F (JalvWindowTest, APortTheHostSetsMovesTheKnob)
{
    const auto jalv = StartJalv ({ "--control", "mix=0.9" });
    const auto window = PluginWindow();
    ASSERT_FALSE (window.empty()) << Log (jalvLog);
    juce::Thread::sleep (1500); // a few of the window's timer ticks

    const auto shown = display.Screenshot (window, scratch);
    ASSERT_TRUE (shown.isValid());
    const auto at90 = Snapshot ("mix=\"0.9000\"", scratch);
    const auto at30 = Snapshot ("mix=\"0.3000\"", scratch);
    ASSERT_GT (DifferingPixels (at90, at30, dryWetCell), 100) << "the knob's pictures differ";
    EXPECT_EQ (DifferingPixels (shown, at90, dryWetCell), 0);
}

TEST_F (JalvWindowTest, AKnobTurnedInTheWindowBecomesTheHostsPortValue)
{
    const auto jalv = StartJalv ({});
    const auto window = PluginWindow();
    ASSERT_FALSE (window.empty()) << Log (jalvLog);
    juce::Thread::sleep (1000);

    // Drag "Dry/wet" up, as a player does.
    const auto x = std::to_string (dryWetKnob.x);
    const auto y = [] (int dy) { return std::to_string (dryWetKnob.y + 25 + dy); }; // below jalv's menu bar
    display.Run ({ HALVEX_XDOTOOL, "mousemove", x, y (0), "mousedown", "1", "sleep", "0.2", "mousemove", x, y (-20), "sleep", "0.2",
                   "mousemove", x, y (-40), "sleep", "0.2", "mouseup", "1" });
    juce::Thread::sleep (500);

    const auto saved = scratch / "saved";
    ASSERT_TRUE (SaveState (saved)) << Log (jalvLog);
    const auto turtle = saved.getChildFile ("state.ttl").loadFileAsString();

    // The host's port, as it saved it, and the plug-in's own value in its saved bytes.
    const auto port = turtle.fromFirstOccurrenceOf ("lv2:symbol \"mix\" ;", false, false).fromFirstOccurrenceOf ("pset:value", false, false).getFloatValue();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (bytes.fromBase64Encoding (turtle.fromFirstOccurrenceOf (":StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false)));
    const auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (document, nullptr) << turtle;
    const auto plugin = (float) document->getStringAttribute ("mix").getDoubleValue();

    std::cout << "Dry/wet after the drag: the plug-in's " << plugin << ", the host's port " << port << "\n";
    EXPECT_GT (plugin, 0.35f) << "the knob moved";
    EXPECT_NEAR (port, plugin, 0.00005f);
}

} // namespace
} // namespace halvex::test
