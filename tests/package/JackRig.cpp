/*
 * Runs the JACK side of the package tests: a private jackd on the dummy driver, clients opened on
 * it by name with retries, and a rig whose player client sends a click, a MIDI clock and
 * bar/beat/tick positions while a recorder client listens for what comes back. The test thread and
 * the two process callbacks share state only through atomics. FirstEchoAfterAClick raises
 * clickWanted; the player plays the click in its next cycle and stores that cycle's frame; the
 * recorder then records the first loud sample after it. Frames are counted on the server's one
 * clock at 48 kHz.
 */
#include "JackRig.h"

#include <jack/midiport.h>

#include <cmath>

namespace halvex::test
{

std::string Log (const juce::File& file)
{
    // Only the last 3000 characters are kept, so a long log does not bury the failure message.
    return "\n--- " + PathOf (file) + ":\n" + file.loadFileAsString().getLastCharacters (3000).toStdString();
}

//==============================================================================
// Patient with clients that a loaded machine makes late, and synchronous, so that every client
// runs every cycle in the graph's order however late it is: a click and its echo are counted
// in the cycles they were played and heard.
JackServer::JackServer (const juce::File& log, int bufferSize)
    : jackd ({ HALVEX_JACKD, "--no-realtime", "--sync", "--timeout", "5000", "--name", name, "-d", "dummy", "-r", "48000", "-p",
               std::to_string (bufferSize) },
             { { "JACK_NO_AUDIO_RESERVATION", "1" } }, log)
{
}

JackClient JackServer::Open (const char* clientName, double patienceSeconds) const
{
    jack_client_t* client = nullptr;
    Eventually (patienceSeconds, [&]
    {
        // JackNoStartServer keeps a failed open from launching a server of its own, and
        // JackServerName targets this server rather than the default one; if patience runs out,
        // the returned client is null.
        return (client = jack_client_open (clientName, JackOptions (JackNoStartServer | JackServerName), nullptr, name.c_str())) != nullptr;
    });
    return { client, jack_client_close };
}

//==============================================================================
ClickRig::ClickRig (const JackServer& server)
    : player (server.Open ("halvex-test-player")),
      recorder (server.Open ("halvex-test-recorder", 5.0))
{
    // Ports stay null and active stays false here, so Started() reports the failure.
    if (player == nullptr || recorder == nullptr)
        return;

    clickPort = jack_port_register (player.get(), "click", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    clockPort = jack_port_register (player.get(), "clock_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    heardPort = jack_port_register (recorder.get(), "heard", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (player.get(), PlayerProcess, this);
    jack_set_process_callback (recorder.get(), RecorderProcess, this);
    // Because of short-circuiting, the recorder is only activated once the player has been
    // activated.
    active = jack_activate (player.get()) == 0 && jack_activate (recorder.get()) == 0;
}

ClickRig::~ClickRig()
{
    if (player != nullptr)
    {
        // Gives up the timebase before the player stops running its callbacks.
        ReleaseTheTransport();
        jack_deactivate (player.get());
    }

    if (recorder != nullptr)
        jack_deactivate (recorder.get());
}

void ClickRig::MasterTheTransport (double bpm, int beatsPerBar)
{
    masterBeatsPerBar = beatsPerBar;
    // exchange returns the previous tempo, so the callback is installed and the transport started
    // only on the first call; later calls only change the tempo Timebase reads.
    const auto wasMaster = masterBpm.exchange (bpm) > 0.0;

    if (! wasMaster)
    {
        jack_set_timebase_callback (player.get(), 0, Timebase, this);
        jack_transport_start (player.get());
    }
}

void ClickRig::ReleaseTheTransport()
{
    // Releases only if this rig was master, so a second call does nothing.
    if (masterBpm.exchange (0.0) > 0.0)
        jack_release_timebase (player.get());
}

void ClickRig::SendMidiClock (double bpm) { clockBpm = bpm; }

bool ClickRig::WireMidiClock (const std::string& input)
{
    return jack_connect (player.get(), jack_port_name (clockPort), input.c_str()) == 0;
}

bool ClickRig::Wire (const std::string& input, const std::string& output)
{
    return jack_connect (player.get(), jack_port_name (clickPort), input.c_str()) == 0
           && jack_connect (recorder.get(), output.c_str(), jack_port_name (heardPort)) == 0;
}

int ClickRig::FirstEchoAfterAClick (double seconds, float threshold)
{
    soundThreshold = threshold;
    soundHeard = false;
    clickPlayed = false;
    // clickWanted is set last, so the player cannot play a click before the other flags are reset.
    clickWanted = true;

    if (! Eventually (5.0, [this] { return clickPlayed.load(); }))
        return -1;

    if (! Eventually (seconds + 1.0, [this] { return soundHeard.load(); }))
    {
        // Stops recording so that a late sound does not count toward the next click.
        recording = false;
        return -1;
    }

    // At 90 BPM, one beat is 48000 × 60 / 90 = 32000 frames, the echo the jalv tests expect.
    const auto frames = (int) (firstSoundFrame.load() - clickFrame.load());
    return frames <= (int) (seconds * rate) ? frames : -1;
}

//==============================================================================
int ClickRig::PlayerProcess (jack_nframes_t numFrames, void* self)
{
    auto& rig = *static_cast<ClickRig*> (self);
    auto* click = static_cast<float*> (jack_port_get_buffer (rig.clickPort, numFrames));
    std::fill (click, click + numFrames, 0.0f);

    // exchange(false) makes each request play exactly one click, on the cycle's first frame.
    if (rig.clickWanted.exchange (false))
    {
        click[0] = 1.0f;
        rig.clickFrame = jack_last_frame_time (rig.player.get());
        // recording is raised after clickFrame is stored, so the recorder never compares against
        // an old click frame.
        rig.recording = true;
        rig.clickPlayed = true;
    }

    auto* midi = jack_port_get_buffer (rig.clockPort, numFrames);
    jack_midi_clear_buffer (midi);

    if (const double bpm = rig.clockBpm; bpm > 0.0)
    {
        // At 120 BPM this is 48000 × 60 / (120 × 24) = 1000 frames between pulses.
        const double pulseFrames = rate * 60.0 / (bpm * 24.0);
        const jack_midi_data_t pulse = 0xf8;

        // With 1000-frame spacing and 1024-frame cycles, pulses go at offsets 0 and 1000, and 976
        // frames carry over to the next cycle.
        while (rig.framesToNextPulse < (double) numFrames)
        {
            jack_midi_event_write (midi, (jack_nframes_t) rig.framesToNextPulse, &pulse, 1);
            rig.framesToNextPulse += pulseFrames;
        }

        rig.framesToNextPulse -= (double) numFrames;
    }

    return 0;
}

int ClickRig::RecorderProcess (jack_nframes_t numFrames, void* self)
{
    auto& rig = *static_cast<ClickRig*> (self);
    const auto* heard = static_cast<const float*> (jack_port_get_buffer (rig.heardPort, numFrames));

    if (! rig.recording)
        return 0;

    // What comes back at the click's own frame is the dry click.
    const auto first = jack_last_frame_time (rig.recorder.get());
    const auto click = rig.clickFrame.load();
    const float threshold = rig.soundThreshold;

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        // Only the first sample above the threshold in magnitude counts, and recording stops
        // there.
        if (first + i > click && std::abs (heard[i]) > threshold)
        {
            rig.firstSoundFrame = first + i;
            rig.recording = false;
            rig.soundHeard = true;
            break;
        }
    }

    return 0;
}

void ClickRig::Timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self)
{
    auto& rig = *static_cast<ClickRig*> (self);
    const double bpm = rig.masterBpm;
    const int beatsPerBar = rig.masterBeatsPerBar;
    constexpr double ticksPerBeat = 1920.0;

    // For example, frame 96000 at 48000 Hz and 90 BPM gives 3.0 beats.
    const double beats = (double) position->frame / (double) position->frame_rate * bpm / 60.0;
    const auto wholeBeats = (int64_t) std::floor (beats);

    position->valid = JackPositionBBT;
    position->beats_per_minute = bpm;
    position->beats_per_bar = (float) beatsPerBar;
    position->beat_type = 4.0f;
    position->ticks_per_beat = ticksPerBeat;
    // Bar and beat are counted from 1: at 4 beats a bar, 6.5 beats gives bar 2, beat 3, tick 960.
    position->bar = (int32_t) (wholeBeats / beatsPerBar) + 1;
    position->beat = (int32_t) (wholeBeats % beatsPerBar) + 1;
    position->tick = (int32_t) ((beats - (double) wholeBeats) * ticksPerBeat);
    position->bar_start_tick = (double) (position->bar - 1) * beatsPerBar * ticksPerBeat;
}

} // namespace halvex::test
