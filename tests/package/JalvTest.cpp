// The packaged LV2 plug-in in jalv, the host of many a Linux pedalboard, on a JACK server whose
// timebase master sets the tempo. jalv sends the plug-in a position only when the transport
// changes, so the tempo must hold from one position to the next.
#include "JackRig.h"

#include <fcntl.h>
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
        while it runs. */
    std::unique_ptr<BackgroundProgram> StartJalv()
    {
        int pipe[2];

        if (pipe2 (pipe, O_CLOEXEC) != 0)
            return {};

        auto jalv = std::make_unique<BackgroundProgram> (std::vector<std::string> { HALVEX_JALV, "-x", "-n", jalvClient, pluginUri },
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

} // namespace
} // namespace halvex::test
