#pragma once

/** What the engine is told, when it changes: the sixteen knobs, each normalised (0 … 1) as the
    host sees it. The engine derives every control value from one such reading. */
struct EngineControls
{
    float input = 0.0f, stereo = 0.0f, mix = 0.0f, feedback = 0.0f, timeA = 0.0f, timeB = 0.0f, mode = 0.0f, units = 0.0f,
          hpFreq = 0.0f, lpFreq = 0.0f, eqBoost = 0.0f, eqFreq = 0.0f, lfoAmnt = 0.0f, lfoSped = 0.0f, chorus = 0.0f,
          comp = 0.0f;
};

/** The host's transport as one block gives it; either part may be missing. */
struct HostTempo
{
    bool hasBpm = false;
    double bpm = 0.0;
    bool hasNumerator = false;
    int numerator = 0;
};

/** How the engine reads the knobs that are not continuous: the choices' number of positions (more
    than they name) and the delay times' range, which the parameters must show alike. */
namespace knob_law
{
constexpr int modePositions = 10;
constexpr int unitsPositions = 6;
constexpr float shortestTime = 1.0f;
constexpr float longestTime = 16.0f;
} // namespace knob_law
