#pragma once

#include "EngineControls.h"

#include <cstdint>

/** The engine's control values, derived from one reading of the knobs at the processing rate. */
struct ControlValues
{
    short unitsIndex = 0;
    short modeIndex = 0;
    float timeA = 1.0f;
    int wholeTimeA = 1;
    float timeB = 1.0f;
    int wholeTimeB = 1;
    float inputGain = 0.0f;
    float stereoWidth = 0.0f;
    float wetGain = 0.0f;
    float dryGain = 0.0f;
    float feedbackGain = 0.0f;
    float eqBoost = 0.0f;
    float eqFrequency = 0.0f;
    float lfoAmount = 0.0f;
    float lfoIncrement = 0.0f;
    float chorusAmount = 0.0f;
    float compThreshold = 1.0f;
};

/** The knobs of EngineControls as bits, in the record's order. */
namespace knob_bit
{
enum : std::uint32_t
{
    input = 1u << 0, stereo = 1u << 1, mix = 1u << 2, feedback = 1u << 3, timeA = 1u << 4, timeB = 1u << 5, mode = 1u << 6,
    units = 1u << 7, hpFreq = 1u << 8, lpFreq = 1u << 9, eqBoost = 1u << 10, eqFreq = 1u << 11, lfoAmnt = 1u << 12,
    lfoSped = 1u << 13, chorus = 1u << 14, comp = 1u << 15,
    all = (1u << 16) - 1u
};
} // namespace knob_bit

/** The knobs whose bits differ between two readings. */
std::uint32_t KnobsThatDiffer (const EngineControls& a, const EngineControls& b) noexcept;

/** Every value above from the knobs, at `fs` frames per second. */
ControlValues DeriveControlValues (const EngineControls& knobs, double fs) noexcept;

/** The values the knobs in `moved` feed, into `values`, exactly as DeriveControlValues gives
    them; the others stand. At a new rate every knob counts as moved. */
void DeriveControlValues (ControlValues& values, const EngineControls& knobs, double fs, std::uint32_t moved) noexcept;
