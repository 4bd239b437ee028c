// The plug-in's window through CLAP's gui extension, inside an X11 window of the host's own on a
// virtual display, run by the host's timer and file descriptors as a host runs it: it shows the
// knobs as the plug-in draws them, a value the host sends moves its knob, and a knob dragged in it
// reaches the host as a gesture with its values.
#include "ClapTestSupport.h"

#include "../package/VirtualDisplay.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

#include <clap/ext/gui.h>

#include <cstdlib>

namespace halvex::test
{
namespace
{
// The "Dry/wet" knob and its value box, and the knob's centre, in the plug-in's window.
const juce::Rectangle<int> dryWetCell { 12, 185, 95, 105 };
const juce::Point<int> dryWetKnob { 61, 231 };

class ClapWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (display.Name().empty()) << "Xvfb gave no display";
        setenv ("DISPLAY", display.Name().c_str(), 1); // where the plug-in's JUCE opens its windows
        x11 = XOpenDisplay (display.Name().c_str());
        ASSERT_NE (x11, nullptr);
        // As hosts' toolkits do: an error on a connection is reported, not fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        parent = XCreateSimpleWindow (x11, DefaultRootWindow (x11), 0, 0, 464, 562, 0, 0, 0);
        XMapWindow (x11, parent);
        XSync (x11, False);
    }

    void TearDown() override
    {
        if (x11 != nullptr)
        {
            XDestroyWindow (x11, parent);
            XCloseDisplay (x11);
        }
        unsetenv ("DISPLAY");
    }

    ScratchFolder scratch;
    VirtualDisplay display { scratch / "xvfb.log", "800x700x24" };
    Display* x11 = nullptr;
    Window parent = 0;
};

int DifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (! a.isValid() || ! b.isValid())
        return area.getWidth() * area.getHeight();
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differing;
}

TEST_F (ClapWindowTest, ShowsTheKnobsFollowsTheHostAndSendsItsGestures)
{
    clap_host::ClapHost host (clapFile);
    const auto* gui = static_cast<const clap_plugin_gui_t*> (host.Extension (CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    const auto* plugin = &host.Plugin();

    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, 464u);
    EXPECT_EQ (height, 562u);
    EXPECT_FALSE (gui->can_resize (plugin));

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    host.RunTimersAndFileDescriptors (1500);

    const auto atDefault = Snapshot ("", scratch);
    EXPECT_EQ (DifferingPixels (display.Screenshot (std::to_string (parent), scratch), atDefault, dryWetCell), 0) << "the window as the plug-in draws it";

    // The host moves Dry/wet with a block: the knob follows.
    const auto mix = ClapIdOf ("mix");
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    host.SendValue (mix, 0, 0.9);
    host.Process (audio, 0, 512);
    host.RunTimersAndFileDescriptors (500);
    const auto at90 = Snapshot ("mix=\"0.9000\"", scratch);
    ASSERT_GT (DifferingPixels (at90, atDefault, dryWetCell), 100);
    EXPECT_EQ (DifferingPixels (display.Screenshot (std::to_string (parent), scratch), at90, dryWetCell), 0) << "the knob at the host's value";

    // A drag on the knob: a gesture around the values, for the host to record.
    const auto x = std::to_string (dryWetKnob.x);
    display.Run ({ HALVEX_XDOTOOL, "mousemove", x, std::to_string (dryWetKnob.y), "mousedown", "1" });
    host.RunTimersAndFileDescriptors (200);
    display.Run ({ HALVEX_XDOTOOL, "mousemove", x, std::to_string (dryWetKnob.y + 40) });
    host.RunTimersAndFileDescriptors (200);
    display.Run ({ HALVEX_XDOTOOL, "mouseup", "1" });
    host.RunTimersAndFileDescriptors (300);

    EXPECT_GT (host.Seen().flushRequests, 0);
    host.OnAudioThread ([&] { host.Flush(); }); // the host flushes on its audio thread while active
    const auto events = host.TakeOutputEvents();
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& event : events)
        EXPECT_EQ (event.id, mix);
    EXPECT_EQ (events[events.size() - 2].type, CLAP_EVENT_PARAM_VALUE);
    const double dragged = events[events.size() - 2].value;
    std::cout << "Dry/wet dragged to " << dragged << "; the plug-in holds " << host.Value (mix) << "\n";
    EXPECT_LT (dragged, 0.85);
    EXPECT_NEAR (host.Value (mix), dragged, 1.0e-6);

    gui->destroy (plugin);
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
}

} // namespace
} // namespace halvex::test
