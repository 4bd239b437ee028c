#include "MidiClock.h"

#include <cstddef>

void MidiClock::Pulse (double seconds, double nowMs) noexcept
{
    if (nowMs - lastPulseMs.load (std::memory_order_relaxed) > 1000.0 * stoppedAfterSeconds)
        count = 0;

    const auto size = (int) times.size();

    if (count == size)
        oldest = (oldest + 1) % size;
    else
        ++count;

    times[(std::size_t) ((oldest + count - 1) % size)] = seconds;

    if (count >= 2)
    {
        const auto span = seconds - times[(std::size_t) oldest];
        bpm.store (span > 0.0 ? 60.0 * (count - 1) / (pulsesPerBeat * span) : 0.0, std::memory_order_relaxed);
    }

    lastPulseMs.store (nowMs, std::memory_order_release);
}

double MidiClock::Bpm (double nowMs) const noexcept
{
    if (nowMs - lastPulseMs.load (std::memory_order_acquire) > 1000.0 * stoppedAfterSeconds)
        return 0.0;

    return bpm.load (std::memory_order_relaxed);
}
