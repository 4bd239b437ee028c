#pragma once

#include <array>
#include <atomic>

/** The tempo of a MIDI clock (24 pulses a quarter note), over the last beat of its pulses.

    The tempo is the slope fitted through the last beat's pulse times, so that the jitter of a
    MIDI interface (a millisecond, say) moves it little, and it is held until the fit moves by
    more than 0.1 BPM: a steady clock gives a steady tempo, and a delay line timed by it does not
    glide back and forth. A clock that starts, or starts again after a pause, counts once it has
    sent a whole beat.

    One thread hands it the pulses (a MIDI input's or a JACK client's); any thread reads the tempo.
*/
class MidiClock
{
public:
    static constexpr int pulsesPerBeat = 24;

    /** A pulse that arrived at `seconds` on the sender's clock, taken at `nowMs` on the app's
        (juce::Time::getMillisecondCounterHiRes). */
    void Pulse (double seconds, double nowMs) noexcept;

    /** The clock's tempo while its pulses keep coming; 0 until a beat of them has come, and
        once they stop. */
    double Bpm (double nowMs) const noexcept;

private:
    // A pause longer than this is a stopped clock. Half a second is four pulses at 20 BPM.
    static constexpr double stoppedAfterSeconds = 0.5;
    static constexpr double steadyWithinBpm = 0.1;

    double FittedBpm() const noexcept;

    std::array<double, pulsesPerBeat + 1> times {}; // the sender's clock, a ring from `oldest`
    int count = 0, oldest = 0;
    std::atomic<double> bpm { 0.0 };
    std::atomic<double> lastPulseMs { -1.0e9 };
};
