#pragma once

#include "EngineControls.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** What decides how long the echoes of one impulse ring: the knobs (normalised, as the host
    sees them), the processing rate and the length of a bar at the host's last tempo.
*/
struct EchoTailSettings
{
    double rate = 48000.0;
    double barSeconds = 2.0; // 4/4 at 120 BPM until a host tells otherwise

    // The frames the lines delay by now, where known: a length glides to a new one less than
    // 1000 frames away so slowly that what it is counts, not where it is heading.
    double lineA = -1.0, lineB = -1.0;

    float input = 0.0f, mix = 0.0f, feedback = 0.0f, timeA = 0.0f, timeB = 0.0f, mode = 0.0f, units = 0.0f,
          hpFreq = 0.0f, lpFreq = 0.0f, eqBoost = 0.0f, eqFreq = 0.0f, lfoAmnt = 0.0f, lfoSped = 0.0f, chorus = 0.0f;
};

/** The settings for the knobs (the engine's reading of them) and the host's clock. */
EchoTailSettings TailSettingsOf (const EngineControls& knobs, double rate, double barSeconds, double lineA, double lineB) noexcept;

/** Seconds after which the output of a full-scale impulse stays below −90 dBFS, worked out
    from the loop's gain without rendering audio: never shorter than the echoes really ring,
    and infinite when the loop sustains itself. Pure; any thread may call it.
*/
double EchoTailSeconds (const EchoTailSettings&) noexcept;

/** The last answer of `EchoTailSeconds`, for hosts that ask again and again with the settings
    unchanged, from any thread at once: no lock, no allocation. A reader takes the copy between
    two equal even counts of writes, so it never meets half of one. */
class EchoTailCache
{
public:
    double TailSeconds (const EchoTailSettings&) noexcept;

private:
    static constexpr size_t numWords = (sizeof (EchoTailSettings) + 7) / 8;
    using Words = std::array<std::uint64_t, numWords>;

    std::atomic<std::uint32_t> writes { 0 }; // odd while a copy is being written
    std::array<std::atomic<std::uint64_t>, numWords> settings {}; // all zero: a rate of 0, never asked
    std::atomic<double> tail { 0.0 };
};
