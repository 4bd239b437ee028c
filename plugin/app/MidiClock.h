#pragma once

#include <array>
#include <atomic>

/** The tempo of a MIDI clock (24 pulses a quarter note), over the last beat of its pulses.

    One thread hands it the pulses (a MIDI input's or a JACK client's); any thread reads the tempo.
*/
class MidiClock
{
public:
    static constexpr int pulsesPerBeat = 24;

    /** A pulse that arrived at `seconds` on the sender's clock, taken at `nowMs` on the app's
        (juce::Time::getMillisecondCounterHiRes). */
    void Pulse (double seconds, double nowMs) noexcept;

    /** The clock's tempo while its pulses keep coming; 0 before two have come or once they stop. */
    double Bpm (double nowMs) const noexcept;

private:
    // A pause longer than this is a stopped clock: the next pulse starts a new count. Half a
    // second is three pulses at 20 BPM.
    static constexpr double stoppedAfterSeconds = 0.5;

    std::array<double, pulsesPerBeat + 1> times {}; // the sender's clock, oldest first from `oldest`
    int count = 0, oldest = 0;
    std::atomic<double> bpm { 0.0 };
    std::atomic<double> lastPulseMs { -1.0e9 };
};
