#pragma once

#include "PackageFiles.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace halvex::test
{

/** Waits up to `seconds` for `condition`, looking every tenth of a second. */
template <typename Condition>
bool Eventually (double seconds, Condition&& condition)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

/** The last lines of a log, to show beside a failure. */
std::string Log (const juce::File& file);

using JackClient = std::unique_ptr<jack_client_t, int (*) (jack_client_t*)>;

/** The name of the test's JACK server; where none runs under it, a program finds none. */
inline std::string TestJackServerName() { return "halvex-test-" + std::to_string (getpid()); }

/** A JACK server of the test's own with the dummy driver at 48 kHz, stopped by its PID. */
class JackServer
{
public:
    explicit JackServer (const juce::File& log, int bufferSize = 1024);

    /** A client of the test's own on this server; null when the server does not answer. */
    JackClient Open (const char* clientName, double patienceSeconds = 20.0) const;

    const std::string name = TestJackServerName();

private:
    BackgroundProgram jackd;
};

/** The rig around a plug-in in the graph: the transport's timebase master at the tempo it is
    told, a MIDI clock out, and a click player and a recorder as two clients, so that the click and
    what comes back are counted on the server's one clock with no cycle in the graph between them.
*/
class ClickRig
{
public:
    static constexpr double rate = 48000.0;

    explicit ClickRig (const JackServer& server);
    ~ClickRig();

    bool Started() const noexcept { return player != nullptr && recorder != nullptr && active; }

    /** Bar/beat/tick information at this tempo from the next cycle on, the transport rolling. */
    void MasterTheTransport (double bpm, int beatsPerBar);

    /** No more bar/beat/tick information: nobody masters the transport. */
    void ReleaseTheTransport();

    /** A MIDI clock (24 pulses a quarter note) at this tempo on the port `clock_out`; 0 stops it. */
    void SendMidiClock (double bpm);
    bool WireMidiClock (const std::string& input);

    /** Wires the click into `input` and `output` into the recorder. */
    bool Wire (const std::string& input, const std::string& output);

    /** Plays a click and gives the frames from it to the first sound louder than `threshold`
        that comes back after it; -1 when none comes within `seconds`.
    */
    int FirstEchoAfterAClick (double seconds = 1.0, float threshold = 1.0e-6f);

private:
    static int PlayerProcess (jack_nframes_t numFrames, void* self);
    static int RecorderProcess (jack_nframes_t numFrames, void* self);
    static void Timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int newPosition, void* self);

    JackClient player, recorder;
    jack_port_t* clickPort = nullptr;
    jack_port_t* clockPort = nullptr;
    jack_port_t* heardPort = nullptr;
    bool active = false;

    std::atomic<double> masterBpm { 0.0 };
    std::atomic<int> masterBeatsPerBar { 4 };
    std::atomic<double> clockBpm { 0.0 };
    double framesToNextPulse = 0.0; // the player's cycle's own

    std::atomic<bool> clickWanted { false };
    std::atomic<jack_nframes_t> clickFrame { 0 };
    std::atomic<bool> clickPlayed { false };
    std::atomic<bool> recording { false };
    std::atomic<float> soundThreshold { 1.0e-6f };
    std::atomic<jack_nframes_t> firstSoundFrame { 0 };
    std::atomic<bool> soundHeard { false };
};

} // namespace halvex::test
