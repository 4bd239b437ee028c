#pragma once

#include "EngineControls.h"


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
    and infinite when the loop sustains itself. Pure, but costly (up to milliseconds): any
    thread may call it, never the audio thread.
*/
double EchoTailSeconds (const EchoTailSettings&) noexcept;

/** How many times `EchoTailSeconds` ran on the calling thread: a thread that must not work the
    tail out (one a host asks from) can show that it never did. */
int EchoTailEvaluationsOnThisThread() noexcept;
