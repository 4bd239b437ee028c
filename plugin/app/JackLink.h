#pragma once

#include "MidiClock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>

/** The app's own line to the JACK server, beside JUCE's audio client: the transport's tempo, as
    a timebase master publishes it, and a MIDI port (`clock_in`) that takes a MIDI clock.

    libjack is loaded when the app first plays through JACK, as JUCE loads it, so that the app
    runs where there is none.
*/
class JackLink
{
public:
    struct Tempo
    {
        double bpm = 0.0;
        int numerator = 4;
        int denominator = 4;
    };

    JackLink();
    ~JackLink();

    /** Joins the server as `clientName`, unless already joined; again after the server went
        away and came back. Message thread, while JACK plays nothing of the app's. */
    void Open (const juce::String& clientName);

    /** The timebase master's tempo and metre, when one publishes bar, beat and tick. Real-time
        safe: it asks the server with JACK's transport query, which neither allocates nor locks. */
    std::optional<Tempo> Transport() const noexcept;

    /** The MIDI clock arriving at `clock_in`. */
    const MidiClock& Clock() const noexcept { return clock; }

private:
    struct Library;
    static int Process (unsigned int numFrames, void* self);
    static void ServerGone (void* self);

    std::unique_ptr<Library> jack;
    std::atomic<const Library*> joined { nullptr }; // set once the client runs
    MidiClock clock;
};
