// The packaged standalone app as a new user meets it on a Linux desktop: unpacked from the Debian
// package into a folder of its own and started with an empty home on a virtual display of the
// test's, beside a JACK server with the dummy driver and an ALSA whose one device writes into a
// pipe that the test reads. The display, the server and the app are the test's own processes,
// stopped by their PIDs. With a JACK server the app joins its graph rather than ALSA, its input
// live, and a tone played into it comes out of it; without one it plays through ALSA; with
// neither it opens. In a JACK rig its echoes keep the transport master's tempo, a MIDI clock's
// or the app's own, typed or tapped in its strip and kept across restarts, and its strip selects
// the factory programs.
#include "JackRig.h"
#include "VirtualDisplay.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

namespace halvex::test
{
namespace
{
const juce::String appClient ("TolVANE Halvex Delay"); // the app's name in the JACK graph
const juce::String settingsFile (".config/TolVANE Halvex Delay.settings");

//==============================================================================
/** A JACK client of the test's own: plays silence and then a tone into the app's two inputs,
    and records its two outputs meanwhile.
*/
class ToneThroughTheApp
{
public:
    static constexpr double frequency = 440.0;
    static constexpr float amplitude = 0.25f;

    explicit ToneThroughTheApp (jack_client_t* clientToUse) : client (clientToUse)
    {
        rate = jack_get_sample_rate (client);
        silentFrames = (size_t) (0.5 * rate);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto n = std::to_string (channel + 1);
            tone[channel] = jack_port_register (client, ("tone_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            heardPort[channel] = jack_port_register (client, ("heard_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            heard[channel].assign ((size_t) (2.0 * rate), 0.0f);
        }
    }

    /** Plays and records for two seconds; false when the graph did not run them. */
    bool Run()
    {
        jack_set_process_callback (client, Process, this);

        if (jack_activate (client) != 0)
            return false;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto n = juce::String (channel + 1);
            jack_connect (client, jack_port_name (tone[channel]), (appClient + ":in_" + n).toRawUTF8());
            jack_connect (client, (appClient + ":out_" + n).toRawUTF8(), jack_port_name (heardPort[channel]));
        }

        const auto done = Eventually (20.0, [this] { return framesPlayed.load() >= heard[0].size(); });
        jack_deactivate (client);
        return done;
    }

    /** The loudest sample heard from `begin` to `end` seconds. */
    float Peak (int channel, double begin, double end) const
    {
        float peak = 0.0f;

        for (auto i = Frame (begin); i < Frame (end); ++i)
            peak = std::max (peak, std::abs (heard[channel][i]));

        return peak;
    }

    /** For each tenth of a second heard from `begin` to `end` seconds: its RMS and the share of
        its power at the tone's frequency.
    */
    std::vector<std::pair<double, double>> LevelsAndToneShares (int channel, double begin, double end) const
    {
        std::vector<std::pair<double, double>> blocks;
        const auto length = Frame (0.1);

        for (auto start = Frame (begin); start + length <= Frame (end); start += length)
        {
            double power = 0.0, sine = 0.0, cosine = 0.0;

            for (auto i = start; i < start + length; ++i)
            {
                const double x = heard[channel][i];
                const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate;
                power += x * x;
                sine += x * std::sin (phase);
                cosine += x * std::cos (phase);
            }

            const auto tonePower = 2.0 * (sine * sine + cosine * cosine) / (double) length;
            blocks.emplace_back (std::sqrt (power / (double) length), power > 0.0 ? tonePower / power : 0.0);
        }

        return blocks;
    }

    double SilenceEnds() const { return (double) silentFrames / rate; }

private:
    size_t Frame (double seconds) const { return std::min ((size_t) (seconds * rate), heard[0].size()); }

    static int Process (jack_nframes_t numFrames, void* self)
    {
        auto& loop = *static_cast<ToneThroughTheApp*> (self);
        const auto first = loop.framesPlayed.load (std::memory_order_relaxed);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (loop.tone[channel], numFrames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (loop.heardPort[channel], numFrames));

            for (jack_nframes_t i = 0; i < numFrames; ++i)
            {
                const auto frame = first + i;
                const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) frame / loop.rate;
                out[i] = frame < loop.silentFrames ? 0.0f : amplitude * (float) std::sin (phase);

                if (frame < loop.heard[channel].size())
                    loop.heard[channel][frame] = in[i];
            }
        }

        loop.framesPlayed.store (first + numFrames, std::memory_order_release);
        return 0;
    }

    jack_client_t* client;
    double rate = 48000.0;
    size_t silentFrames = 0;
    jack_port_t* tone[2] {};
    jack_port_t* heardPort[2] {};
    std::vector<float> heard[2];
    std::atomic<size_t> framesPlayed { 0 };
};

//==============================================================================
class StandaloneAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (RunProgram ({ HALVEX_DPKG_DEB, "--extract", PathOf (deb), scratch.Path ("root") }).exitCode, 0);

        // ALSA with one device, the default, whose playback goes into a pipe; and ALSA with none.
        ASSERT_EQ (mkfifo (scratch.Path ("alsa-playback").c_str(), 0600), 0);
        alsaPlayback = open (scratch.Path ("alsa-playback").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE (alsaPlayback, 0);
        alsaWithADevice.replaceWithText ("pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"" + alsaWithADevice.getSiblingFile ("alsa-playback").getFullPathName()
                                         + "\"\n    format \"raw\"\n}\npcm.null {\n    type null\n}\n");
        alsaWithNoDevice.create();

        ASSERT_FALSE (display.empty()) << "Xvfb gave no display" << Log (scratch / "xvfb.log");
    }

    void TearDown() override
    {
        if (alsaPlayback >= 0)
            close (alsaPlayback);
    }

    std::unique_ptr<BackgroundProgram> StartApp (const juce::File& alsaConfiguration)
    {
        return std::make_unique<BackgroundProgram> (std::vector<std::string> { scratch.Path ("root/usr/bin/tolvane-halvex-delay") },
                                                    std::vector<std::pair<std::string, std::string>> { { "HOME", PathOf (home) },
                                                                                                       { "DISPLAY", display },
                                                                                                       { "JACK_DEFAULT_SERVER", jackServer },
                                                                                                       { "ALSA_CONFIG_PATH", PathOf (alsaConfiguration) } },
                                                    appLog);
    }

    /** Whether anything reached ALSA's playback, which, once it plays, fills the pipe as fast as it is read. */
    bool AlsaPlayed() const
    {
        char buffer[4096];
        return read (alsaPlayback, buffer, sizeof (buffer)) > 0;
    }

    bool WindowIsShown() const
    {
        return RunProgram ({ HALVEX_XWININFO, "-root", "-tree" }, { { "DISPLAY", display } }).out.find ("\"" + appClient.toStdString() + "\"") != std::string::npos;
    }

    /** The app's four audio ports in the graph. */
    static bool AppJoined (jack_client_t* client)
    {
        return Eventually (60.0, [&]
        {
            const std::unique_ptr<const char*, void (*) (void*)> ports (jack_get_ports (client, ("^" + appClient + ":").toRawUTF8(), nullptr, 0), jack_free);
            int count = 0;

            while (ports != nullptr && ports.get()[count] != nullptr)
                ++count;

            return count == 4;
        });
    }

    //==============================================================================
    // The player's hands: xdotool on the test's display, in the app's window.
    RunResult XDo (std::vector<std::string> arguments) const
    {
        arguments.insert (arguments.begin(), HALVEX_XDOTOOL);
        return RunProgram (arguments, { { "DISPLAY", display } });
    }

    /** Moves the pointer to (x, y) of the window's content, whose top row is the app's strip,
        and clicks there. The strip (64 pixels) and the plug-in's 464 × 562 window fill the
        content; the window's frame is what is left around them. */
    void ClickInContent (int x, int y) const
    {
        const auto window = juce::StringArray::fromLines (juce::String (XDo ({ "search", "--onlyvisible", "--name", "^" + appClient.toStdString() + "$" }).out).trim())[0];
        ASSERT_TRUE (window.isNotEmpty());
        const auto geometry = juce::StringArray::fromLines (XDo ({ "getwindowgeometry", "--shell", window.toStdString() }).out);
        int w = 0, h = 0;

        for (const auto& line : geometry)
        {
            if (line.startsWith ("WIDTH="))
                w = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            if (line.startsWith ("HEIGHT="))
                h = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        }

        const int border = (w - 464) / 2;
        const int top = h - (64 + 562) - border;
        XDo ({ "mousemove", "--window", window.toStdString(), std::to_string (border + x), std::to_string (top + y), "click", "1" });
    }

    void Keys (const std::vector<std::string>& keys) const
    {
        std::vector<std::string> arguments { "key", "--delay", "150" };
        arguments.insert (arguments.end(), keys.begin(), keys.end());
        XDo (arguments);
    }

    /** Types a tempo into the app's own tempo field. */
    void TypeTempo (const std::string& bpm) const
    {
        ClickInContent (308, 18);
        juce::Thread::sleep (300);
        Keys ({ "ctrl+a", "BackSpace" });
        XDo ({ "type", "--delay", "100", bpm });
        Keys ({ "Return" });
    }

    /** Opens the menu of the box at (x, y), moves `steps` items down from the one it opens on
        (the box's choice, or before the first when it has none; up when negative) and takes it. */
    void PickFromMenu (int x, int y, int steps) const
    {
        ClickInContent (x, y);
        juce::Thread::sleep (500);
        std::vector<std::string> keys ((size_t) std::abs (steps), steps < 0 ? "Up" : "Down");
        keys.push_back ("Return");
        Keys (keys);
    }

    /** The strip's program menu has no choice until one is made. */
    void PickProgram (int index) const { PickFromMenu (270, 46, index + 1); }

    ScratchFolder scratch;
    const juce::File home = scratch / "home";
    const juce::File appLog = scratch / "app.log";
    const juce::File alsaWithADevice = scratch / "alsa-with-a-device.conf";
    const juce::File alsaWithNoDevice = scratch / "alsa-with-no-device.conf";
    // A server of this test's own; where none runs under this name, the app finds none.
    const std::string jackServer = TestJackServerName();
    VirtualDisplay virtualDisplay { scratch / "xvfb.log", "800x700x24" };
    const std::string display = virtualDisplay.Name();
    int alsaPlayback = -1;
};

TEST_F (StandaloneAppTest, WithAJackServerItJoinsTheGraphRatherThanAlsaAndPassesAudio)
{
    JackServer server (scratch / "jackd.log");
    const auto client = server.Open ("halvex-test");
    ASSERT_NE (client, nullptr) << Log (scratch / "jackd.log");

    const auto app = StartApp (alsaWithADevice);
    ASSERT_TRUE (AppJoined (client.get())) << Log (appLog);
    EXPECT_TRUE (Eventually (30.0, [&] { return WindowIsShown(); }));

    // As jack_lsp lists them.
    const auto listing = RunProgram ({ HALVEX_JACK_LSP }, { { "JACK_DEFAULT_SERVER", jackServer } });
    std::cout << "jack_lsp:\n" << listing.out;

    for (const auto* port : { ":in_1", ":in_2", ":out_1", ":out_2" })
        EXPECT_NE (listing.out.find (appClient.toStdString() + port + "\n"), std::string::npos) << port;

    // Silence in, silence out; a tone in, that tone out, as the "Default" program passes it.
    ToneThroughTheApp loop (client.get());
    ASSERT_TRUE (loop.Run()) << Log (appLog);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_LT (loop.Peak (channel, 0.1, loop.SilenceEnds()), 1.0e-4f) << channel;
        // Most tenths of a second, so that a late cycle of a loaded machine does not count.
        const auto blocks = loop.LevelsAndToneShares (channel, loop.SilenceEnds() + 0.3, 2.0);
        const auto toneBlocks = std::count_if (blocks.begin(), blocks.end(), [] (auto b) { return b.first > 0.03 && b.second > 0.9; });
        std::cout << "out_" << channel + 1 << ": " << toneBlocks << " of " << blocks.size() << " tenths of a second carry the tone:";

        for (const auto& [level, toneShare] : blocks)
            std::cout << " " << juce::String (level, 3) << " (" << juce::roundToInt (100.0 * toneShare) << " %)";

        std::cout << "\n";
        EXPECT_GE (2 * toneBlocks, (long) blocks.size()) << channel;
    }

    EXPECT_FALSE (AlsaPlayed()) << "the app played through ALSA too";

    // Quit as asked, leaving JACK unsaved: the user chose no device, so the next start chooses again.
    ASSERT_EQ (app->Stop(), 0) << Log (appLog);
    const auto settings = juce::parseXML (home.getChildFile (settingsFile));
    ASSERT_NE (settings, nullptr);
    // The input was live on JACK, but ALSA's guard stays what it was: muted.
    const auto* muted = settings->getChildByAttribute ("name", "shouldMuteInput");
    ASSERT_NE (muted, nullptr);
    EXPECT_EQ (muted->getStringAttribute ("val"), "1");
    EXPECT_EQ (settings->getChildByAttribute ("name", "audioSetup"), nullptr) << settings->toString();
}

TEST_F (StandaloneAppTest, WithoutAJackServerItPlaysThroughAlsa)
{
    const auto app = StartApp (alsaWithADevice);
    EXPECT_TRUE (Eventually (60.0, [&] { return AlsaPlayed(); })) << Log (appLog);
    EXPECT_TRUE (app->IsRunning());

    // Its playback waits on the full pipe; with the pipe closed it can stop.
    close (alsaPlayback);
    alsaPlayback = -1;
}

TEST_F (StandaloneAppTest, WithNeitherItOpensAllTheSame)
{
    const auto app = StartApp (alsaWithNoDevice);
    EXPECT_TRUE (Eventually (60.0, [&] { return WindowIsShown(); })) << Log (appLog) << Log (scratch / "xvfb.log");
    juce::Thread::sleep (1000);
    EXPECT_TRUE (app->IsRunning()) << Log (appLog);
}


//==============================================================================
// A click into the app's left input and the first echo on its left output: the default setting's
// line A is four sixteenths of a bar, one beat in 4/4. The default feedback leaves echoes ringing
// for a while, so each click waits for the last one's to fade below the threshold.
constexpr float echoThreshold = 0.02f;

class AppInARigTest : public StandaloneAppTest
{
protected:
    void StartTheRig()
    {
        server = std::make_unique<JackServer> (scratch / "jackd.log");
        rig = std::make_unique<ClickRig> (*server);
        ASSERT_TRUE (rig->Started()) << Log (scratch / "jackd.log");
    }

    /** The app, fresh or as it was left, in the graph with the click and the recorder wired. */
    void StartTheApp()
    {
        app = StartApp (alsaWithADevice);
        const auto client = server->Open ("halvex-test-lister");
        ASSERT_TRUE (AppJoined (client.get())) << Log (appLog);
        ASSERT_TRUE (Eventually (30.0, [&] { return WindowIsShown(); }));
        ASSERT_TRUE (rig->Wire ((appClient + ":in_1").toStdString(), (appClient + ":out_1").toStdString()));
    }

    int Echo (double seconds = 1.0)
    {
        juce::Thread::sleep (3000);
        const auto frames = rig->FirstEchoAfterAClick (seconds, echoThreshold);
        std::cout << "echo after " << frames << " frames\n";
        return frames;
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<ClickRig> rig;
    std::unique_ptr<BackgroundProgram> app;
};

TEST_F (AppInARigTest, TheEchoesKeepTheTransportMastersTempoThenAMidiClocksThenTheAppsOwn)
{
    StartTheRig();
    rig->MasterTheTransport (90.0, 4);
    StartTheApp();
    ASSERT_TRUE (Eventually (20.0, [&] { return rig->WireMidiClock ((appClient + " MIDI:clock_in").toStdString()); })) << Log (appLog);

    // Nothing clicked: the input is live on JACK.
    EXPECT_EQ (Echo(), 32000) << "90 BPM from the master" << Log (appLog);
    rig->MasterTheTransport (140.0, 4);
    EXPECT_EQ (Echo(), 20571) << "140 BPM from the master";

    rig->SendMidiClock (96.0);
    EXPECT_EQ (Echo(), 20571) << "the master comes before a MIDI clock";
    rig->ReleaseTheTransport();
    EXPECT_EQ (Echo(), 30000) << "96 BPM from the MIDI clock";

    rig->SendMidiClock (0.0);
    EXPECT_EQ (Echo(), 24000) << "the app's own 120 BPM once the clock stops";
}

TEST_F (AppInARigTest, TheAppsOwnTempoIsTypedOrTappedAndKeptAndItsStripSelectsThePrograms)
{
    StartTheRig();
    StartTheApp();
    EXPECT_EQ (Echo(), 24000) << "120 BPM when the app starts for the first time" << Log (appLog);

    TypeTempo ("100");
    EXPECT_EQ (Echo(), 28800) << "typed 100 BPM";

    // Four taps of the "T" key, half a second apart: 120 BPM, as near as the taps land.
    ClickInContent (100, 18);
    XDo ({ "key", "--delay", "500", "t", "t", "t", "t" });
    EXPECT_NEAR (Echo(), 24000, 480) << "tapped 120 BPM";

    // Kept with the app's settings when it quits and starts again, with the time signature:
    // in 3/4 four sixteenths are three quarters of a beat.
    TypeTempo ("100");
    PickFromMenu (426, 18, -1); // from 4/4 to 3/4
    EXPECT_EQ (Echo(), 21600) << "100 BPM in 3/4";
    ASSERT_EQ (app->Stop(), 0) << Log (appLog);
    StartTheApp();
    EXPECT_EQ (Echo(), 21600) << "100 BPM in 3/4 after a restart" << Log (appLog);

    // "Late At The Party": line A is a whole bar, at 100 BPM in 3/4 1.8 seconds.
    PickProgram (10);
    EXPECT_EQ (Echo (3.0), 86400) << "the program picked from the strip";
}

} // namespace
} // namespace halvex::test
