/*
 * Runs the app's own JACK client: libjack is opened at run time and its functions looked up by
 * name into Library, so the app does not link against it. Open creates and activates the client
 * with a MIDI input and publishes it through the atomic `joined` pointer; Transport reads through
 * that pointer from any thread, and ServerGone clears it when the server shuts down. Process runs
 * on JACK's thread, timestamping each clock pulse on the server's frame clock and passing it to
 * the MidiClock.
 */
#include "JackLink.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <cmath>

struct JackLink::Library
{
    juce::DynamicLibrary library;
    // Each pointer has the exact type of the JACK function it will point to, so calls through it
    // are type-checked.
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_port_get_buffer) portBuffer = nullptr;
    decltype (&jack_midi_get_event_count) eventCount = nullptr;
    decltype (&jack_midi_event_get) event = nullptr;
    decltype (&jack_last_frame_time) lastFrameTime = nullptr;
    decltype (&jack_get_sample_rate) sampleRate = nullptr;
    decltype (&jack_transport_query) transportQuery = nullptr;
    decltype (&jack_on_shutdown) onShutdown = nullptr;

    jack_client_t* client = nullptr;
    jack_port_t* clockIn = nullptr;
    // Replaced by the server's sample rate once a client opens.
    double rate = 48000.0;

    // The server's frame clock, 32 bits wide (a day at 48 kHz), unwrapped on the process thread.
    jack_nframes_t lastCycleStart = 0;
    // Since lastCycleStart starts at 0, the first cycle sets this to that cycle's frame time.
    uint64_t cycleStart = 0;

    template <typename Function>
    bool Find (Function& function, const char* name)
    {
        // getFunction gives null for a symbol it cannot find, which makes Load fail.
        function = reinterpret_cast<Function> (library.getFunction (name));
        return function != nullptr;
    }

    bool Load()
    {
        // The chain stops at the first function not found, and Load reports failure.
        return library.open ("libjack.so.0")
               && Find (clientOpen, "jack_client_open") && Find (clientClose, "jack_client_close")
               && Find (activate, "jack_activate") && Find (deactivate, "jack_deactivate")
               && Find (setProcessCallback, "jack_set_process_callback") && Find (portRegister, "jack_port_register")
               && Find (portBuffer, "jack_port_get_buffer") && Find (eventCount, "jack_midi_get_event_count")
               && Find (event, "jack_midi_event_get") && Find (lastFrameTime, "jack_last_frame_time")
               && Find (sampleRate, "jack_get_sample_rate") && Find (transportQuery, "jack_transport_query")
               && Find (onShutdown, "jack_on_shutdown");
    }

    void Close()
    {
        if (client != nullptr)
        {
            // Deactivated before closing so the process callback no longer runs.
            deactivate (client);
            clientClose (client);
            client = nullptr;
        }
    }
};

JackLink::JackLink() = default;

JackLink::~JackLink()
{
    // Cleared before the client closes so a Transport call from another thread no longer reaches
    // it.
    joined = nullptr;

    if (jack != nullptr)
        jack->Close();
}

void JackLink::Open (const juce::String& clientName)
{
    // Does nothing while the client is running.
    if (joined.load() != nullptr)
        return;

    // A server that went away leaves a client to close; JUCE's JACK device stopped with it.
    if (jack != nullptr)
        jack->Close();
    else
        jack = std::make_unique<Library>();

    // The library is opened once and kept for later reopenings.
    if (! jack->library.getNativeHandle() && ! jack->Load())
        return;

    // With JackNoStartServer no server is started when none runs; a null client ends the attempt.
    jack->client = jack->clientOpen (clientName.toRawUTF8(), JackNoStartServer, nullptr);

    if (jack->client == nullptr)
        return;

    jack->rate = (double) jack->sampleRate (jack->client);
    jack->clockIn = jack->portRegister (jack->client, "clock_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Both callbacks receive this JackLink as their argument.
    jack->setProcessCallback (jack->client, Process, this);
    jack->onShutdown (jack->client, ServerGone, this);

    if (jack->clockIn == nullptr || jack->activate (jack->client) != 0)
        return;

    // Published with release only once the port exists and the client is active, pairing with the
    // acquire load in Transport; until then Transport returns nothing.
    joined.store (jack.get(), std::memory_order_release);
}

void JackLink::ServerGone (void* self)
{
    static_cast<JackLink*> (self)->joined.store (nullptr, std::memory_order_release);
}

std::optional<JackLink::Tempo> JackLink::Transport() const noexcept
{
    const auto* link = joined.load (std::memory_order_acquire);

    if (link == nullptr)
        return std::nullopt;

    jack_position_t position {};
    link->transportQuery (link->client, &position);

    // Without bar, beat and tick data there is no tempo to report.
    if ((position.valid & JackPositionBBT) == 0)
        return std::nullopt;

    // A bar or beat the master gets wrong counts as 4/4's, as the plug-in counts a missing one.
    const auto beatsOf = [] (float value) { return std::isfinite (value) && value >= 1.0f && value <= 64.0f ? juce::roundToInt (value) : 4; };
    // For example 6 beats per bar of type 8 gives 6/8, while a beat type of 0 or 100 gives 4.
    return Tempo { position.beats_per_minute, beatsOf (position.beats_per_bar), beatsOf (position.beat_type) };
}

// JACK's process thread: the clock's pulses, timed on the server's frame clock.
int JackLink::Process (jack_nframes_t numFrames, void* self)
{
    auto& link = *static_cast<JackLink*> (self);
    auto& jack = *link.jack;
    auto* buffer = jack.portBuffer (jack.clockIn, numFrames);
    const auto firstFrame = jack.lastFrameTime (jack.client);
    // Unsigned 32-bit subtraction gives the frames since the last cycle even across a wrap, e.g.
    // from 4294967000 to 200 it is 496, so cycleStart keeps growing.
    jack.cycleStart += (jack_nframes_t) (firstFrame - jack.lastCycleStart);
    jack.lastCycleStart = firstFrame;
    // One app-clock time serves all pulses of this cycle.
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();

    for (uint32_t i = 0, n = jack.eventCount (buffer); i < n; ++i)
    {
        jack_midi_event_t event {};

        // Only a lone timing-clock byte, 0xf8, counts as a pulse; other events are ignored.
        if (jack.event (&event, buffer, i) == 0 && event.size == 1 && event.buffer[0] == 0xf8)
            link.clock.Pulse ((double) (jack.cycleStart + event.time) / jack.rate, nowMs);
    }

    return 0;
}
