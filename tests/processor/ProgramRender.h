#pragma once

#include "ProcessorHarness.h"

#include <array>
#include <string>
#include <vector>

namespace halvex::test
{
/** A compact account of one factory program's render: level, peak and first sample of every
    0.1 s window, per channel. */
struct WindowSummary
{
    double rms = 0.0;
    double peak = 0.0;
    double first = 0.0;
};

using ProgramSummary = std::vector<std::array<WindowSummary, 2>>;

constexpr int renderRate = 44100;
constexpr int renderFrames = 3 * renderRate;
constexpr int windowFrames = renderRate / 10;

/** A tone on the left, a noise burst on the right and a click on both, then silence for the echoes. */
std::vector<StereoFrame> RegressionSignal();

/** Program `index` at 120 BPM in 4/4, 44.1 kHz, fed the regression signal in blocks of 512. */
ProgramSummary RenderFactoryProgram (int index);

/** The reference text for all fifteen programs, and its reading. */
std::string FormatReferences (const std::vector<ProgramSummary>& programs);
std::vector<ProgramSummary> ParseReferences (const std::string& text);

} // namespace halvex::test
