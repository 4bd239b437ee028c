// The packaged LV2 plug-in in jalv, the host of many a Linux pedalboard, on a JACK server whose
// timebase master sets the tempo. jalv sends the plug-in a position only when the transport
// changes, so the tempo must hold from one position to the next.
#include "JackRig.h"

#include <fcntl.h>
#include <map>
#include <signal.h>
#include <unistd.h>

namespace halvex::test
{
namespace
{
const std::string pluginUri = "https://www.tolvane.com/plugins/halvex-delay";
const std::string jalvClient = "halvex-jalv";

class JalvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        signal (SIGPIPE, SIG_IGN); // a jalv that died fails the test, not the program
        ASSERT_EQ (RunProgram ({ HALVEX_DPKG_DEB, "--extract", PathOf (deb), scratch.Path ("root") }).exitCode, 0);
        ASSERT_TRUE (rig.Started()) << Log (scratch / "jackd.log");
    }

    void TearDown() override
    {
        if (commands >= 0)
            close (commands);
    }

    /** jalv with the plug-in, reading its commands from a pipe of the test's, which stays open
        while it runs; what it prints reaches its log line by line. */
    std::unique_ptr<BackgroundProgram> StartJalv()
    {
        int pipe[2];

        if (pipe2 (pipe, O_CLOEXEC) != 0)
            return {};

        auto jalv = std::make_unique<BackgroundProgram> (std::vector<std::string> { HALVEX_STDBUF, "-oL", HALVEX_JALV, "-x", "-n", jalvClient, pluginUri },
                                                         std::vector<std::pair<std::string, std::string>> {
                                                             { "LV2_PATH", scratch.Path ("root/usr/lib/lv2") },
                                                             { "JACK_DEFAULT_SERVER", server.name },
                                                             { "HOME", scratch.Path ("home") } },
                                                         jalvLog, -1, pipe[0]);
        close (pipe[0]);
        commands = pipe[1];
        return jalv;
    }

    /** One of jalv's console commands ("preset URI", say). */
    bool Command (const std::string& line) const
    {
        const auto text = line + "\n";
        return write (commands, text.data(), text.size()) == (ssize_t) text.size();
    }

    bool PortsShown()
    {
        return Eventually (30.0, [&]
        {
            const auto listing = RunProgram ({ HALVEX_JACK_LSP }, { { "JACK_DEFAULT_SERVER", server.name } }).out;
            return listing.find (jalvClient + ":") != std::string::npos;
        });
    }

    ScratchFolder scratch;
    const juce::File jalvLog = scratch / "jalv.log";
    JackServer server { scratch / "jackd.log" };
    ClickRig rig { server };
    int commands = -1;
};

// The factory programs are the bundle's presets, in their order: "Signal Delay 1 Beat" (all wet,
// no feedback, four sixteenths on both lines) is the thirteenth.
const std::string signalDelay1Beat = pluginUri + ":preset13";

TEST_F (JalvTest, TheEchoesKeepTheTimebaseMastersTempo)
{
    rig.MasterTheTransport (90.0, 4);
    const auto jalv = StartJalv();
    ASSERT_TRUE (PortsShown()) << Log (jalvLog);
    ASSERT_TRUE (Command ("preset " + signalDelay1Beat));
    juce::Thread::sleep (1000);

    std::string inputPort, outputPort;
    const auto listing = RunProgram ({ HALVEX_JACK_LSP }, { { "JACK_DEFAULT_SERVER", server.name } }).out;
    std::cout << "jack_lsp:\n" << listing;
    ASSERT_TRUE (rig.Wire (jalvClient + ":audio_in_1", jalvClient + ":audio_out_1")) << listing;

    // The tempo in force from the first position on; a change of more than 1000 frames jumps.
    const auto at90 = rig.FirstEchoAfterAClick();
    std::cout << "90 BPM: " << at90 << " frames\n";
    EXPECT_EQ (at90, 32000) << Log (jalvLog);

    rig.MasterTheTransport (140.0, 4);
    juce::Thread::sleep (200);
    const auto at140 = rig.FirstEchoAfterAClick();
    std::cout << "140 BPM: " << at140 << " frames\n";
    EXPECT_EQ (at140, 20571) << Log (jalvLog);

    // And again, long after the last position.
    juce::Thread::sleep (1000);
    const auto later = rig.FirstEchoAfterAClick();
    std::cout << "140 BPM, a second later: " << later << " frames\n";
    EXPECT_EQ (later, 20571);
}

/** The values jalv's `controls` command lists last, by symbol. */
std::map<std::string, float> ListedControls (const juce::File& log)
{
    std::map<std::string, float> values;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.contains (" = "))
        {
            const auto name = line.upToFirstOccurrenceOf (" = ", false, false).trim(); // after jalv's prompt, if any
            values[name.fromLastOccurrenceOf (" ", false, false).toStdString()] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
        }
    return values;
}

// A headless rig has no window: every knob is a control port jalv sets from its command line.
TEST_F (JalvTest, EveryKnobIsAControlItsCommandLineSets)
{
    rig.MasterTheTransport (90.0, 4);
    const auto jalv = StartJalv();
    ASSERT_TRUE (PortsShown()) << Log (jalvLog);
    ASSERT_TRUE (Command ("preset " + signalDelay1Beat));
    ASSERT_TRUE (Command ("controls"));
    juce::Thread::sleep (1000);

    const auto controls = ListedControls (jalvLog);
    const std::map<std::string, float> program { { "mix", 1.0f }, { "feedback", 0.0f }, { "time_a", 0.196f }, { "mode", 0.0f },
                                                 { "units", 0.0f }, { "lp_freq", 1.0f }, { "stereo", 1.0f } };
    for (const auto& [symbol, value] : program)
    {
        ASSERT_EQ (controls.count (symbol), 1u) << symbol << Log (jalvLog);
        EXPECT_NEAR (controls.at (symbol), value, 1.0e-6) << symbol;
    }

    ASSERT_TRUE (rig.Wire (jalvClient + ":audio_in_1", jalvClient + ":audio_out_1"));
    EXPECT_EQ (rig.FirstEchoAfterAClick(), 32000) << Log (jalvLog);

    // Eight sixteenths of a 90 BPM bar in 4/4: two beats. The longer line brings the last click
    // back once more before the next one is played.
    ASSERT_TRUE (Command ("set time_a 0.46666667"));
    juce::Thread::sleep (2000);
    const auto moved = rig.FirstEchoAfterAClick (2.0);
    std::cout << "time_a at 8 sixteenths: " << moved << " frames\n";
    EXPECT_EQ (moved, 64000) << Log (jalvLog);

    // All dry: nothing comes back.
    ASSERT_TRUE (Command ("set mix 0"));
    juce::Thread::sleep (200);
    EXPECT_EQ (rig.FirstEchoAfterAClick (2.0), -1) << Log (jalvLog);
}

} // namespace
} // namespace halvex::test
