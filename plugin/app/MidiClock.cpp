/*
 * Tracks a MIDI clock's tempo: Pulse stores each pulse time in a 25-slot ring and, once it is
 * full, refits the tempo with FittedBpm and holds it unless it moves by more than 0.1 BPM. Bpm
 * reads the held tempo from any thread and gives 0 after a pause.
 */
#include "MidiClock.h"

#include <cmath>
#include <cstddef>

void MidiClock::Pulse (double seconds, double nowMs) noexcept
{
    // A gap over half a second empties the ring; the first pulse always does so, since lastPulseMs
    // starts far in the past.
    if (nowMs - lastPulseMs.load (std::memory_order_relaxed) > 1000.0 * stoppedAfterSeconds)
    {
        count = 0;
        bpm.store (0.0, std::memory_order_relaxed);
    }

    const auto size = (int) times.size();

    // When full, the oldest slot is dropped and reused for the newest.
    if (count == size)
        oldest = (oldest + 1) % size;
    else
        ++count;

    times[(std::size_t) ((oldest + count - 1) % size)] = seconds;

    if (count == size)
    {
        const auto fitted = FittedBpm();
        const auto held = bpm.load (std::memory_order_relaxed);

        // Written as a negated <= so a NaN fit also counts as changed.
        if (! (std::abs (fitted - held) <= steadyWithinBpm))
            bpm.store (fitted > 0.0 && std::isfinite (fitted) ? fitted : 0.0, std::memory_order_relaxed);
    }

    // Stored with release after bpm, so a reader whose acquire load sees this time also sees that
    // tempo.
    lastPulseMs.store (nowMs, std::memory_order_release);
}

double MidiClock::Bpm (double nowMs) const noexcept
{
    if (nowMs - lastPulseMs.load (std::memory_order_acquire) > 1000.0 * stoppedAfterSeconds)
        return 0.0;

    return bpm.load (std::memory_order_relaxed);
}

// The least-squares slope of pulse time against pulse number, in seconds a pulse, as BPM.
double MidiClock::FittedBpm() const noexcept
{
    const auto size = (int) times.size();
    // For 25 points the mean index is 12 and the variance sums to 1300.
    const double meanIndex = 0.5 * (size - 1);
    double meanTime = 0.0;

    for (int i = 0; i < size; ++i)
        meanTime += times[(std::size_t) ((oldest + i) % size)];

    meanTime /= size;
    double covariance = 0.0, variance = 0.0;

    for (int i = 0; i < size; ++i)
    {
        const double di = i - meanIndex;
        covariance += di * (times[(std::size_t) ((oldest + i) % size)] - meanTime);
        variance += di * di;
    }

    const double secondsPerPulse = covariance / variance;
    // For example pulses 1/48 s apart give 60 / (24 / 48) = 120 BPM.
    return secondsPerPulse > 0.0 ? 60.0 / (pulsesPerBeat * secondsPerPulse) : 0.0;
}
