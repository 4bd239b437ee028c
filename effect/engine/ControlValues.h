#pragma once

#include "EngineControls.h"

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

/** Every value above from the knobs, at `fs` frames per second. */
ControlValues DeriveControlValues (const EngineControls& knobs, double fs) noexcept;
