/*
 * Renders a factory program through the whole processor and reduces the output to per-window
 * summaries. It also writes and reads those summaries as the line-based reference text that the
 * regression test compares against. RenderFactoryProgram fixes the transport at 120 BPM in 4/4 and
 * the rate at 44.1 kHz, and settles the engine before loading the program. It then feeds the
 * regression signal in blocks of 512. FormatReferences and ParseReferences share one format: lines
 * starting with '#' are comments, and each other line holds program, window, channel, rms, peak
 * and first sample.
 */
#include "ProgramRender.h"

#include <cinttypes>
#include <cmath>
#include <sstream>

namespace halvex::test
{
std::vector<StereoFrame> RegressionSignal()
{
    return ToneBurstAndClick (renderRate);
}

ProgramSummary RenderFactoryProgram (int index)
{
    ProcessorHarness engine ((double) renderRate);
    engine.playHead.bpm = 120.0;
    engine.playHead.numerator = 4;

    // Programs load only once the engine has run and no filter is slewing.
    engine.Settle();
    engine.processor.setCurrentProgram (index);
    // This confirms the load was taken and not refused; it is checked in debug builds only.
    jassert (engine.processor.lastLoadedProgram == index);

    const auto out = engine.Render (RegressionSignal(), 512);

    ProgramSummary summary;
    // Only whole windows of windowFrames (4410) count, and a shorter trailing part is dropped;
    // 132300 frames would give exactly 30 windows.
    for (size_t start = 0; start + (size_t) windowFrames <= out.size(); start += (size_t) windowFrames)
    {
        std::array<WindowSummary, 2> window;
        for (int channel = 0; channel < 2; ++channel)
        {
            double energy = 0.0, peak = 0.0;
            for (size_t i = start; i < start + (size_t) windowFrames; ++i)
            {
                const double x = out[i][channel];
                energy += x * x;
                peak = std::max (peak, std::abs (x));
            }
            // rms is the root of the mean square over the window. first is the window's opening
            // sample, which can catch a timing shift that rms and peak would miss.
            window[(size_t) channel] = { std::sqrt (energy / windowFrames), peak, (double) out[start][channel] };
        }
        summary.push_back (window);
    }
    return summary;
}

std::string FormatReferences (const std::vector<ProgramSummary>& programs)
{
    std::ostringstream text;
    text << "# Factory programs at 44.1 kHz, 120 BPM in 4/4, fed 3 s of the regression signal.\n"
            "# program window channel rms peak first-sample, per 0.1 s window.\n"
            "# Written by halvex_write_engine_references: rewrite only for an intended change of sound.\n";

    char line[160];
    for (size_t p = 0; p < programs.size(); ++p)
        for (size_t w = 0; w < programs[p].size(); ++w)
            for (size_t c = 0; c < 2; ++c)
            {
                const auto& s = programs[p][w][c];
                // %.9g keeps nine significant digits, finer than the 1e-5 relative tolerance used
                // in comparison.
                std::snprintf (line, sizeof (line), "%zu %zu %zu %.9g %.9g %.9g\n", p, w, c, s.rms, s.peak, s.first);
                text << line;
            }
    return text.str();
}

std::vector<ProgramSummary> ParseReferences (const std::string& text)
{
    std::vector<ProgramSummary> programs;
    std::istringstream lines (text);
    std::string line;

    while (std::getline (lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;

        std::istringstream fields (line);
        size_t p = 0, w = 0, c = 0;
        WindowSummary s;
        // A malformed line or a channel above 1 discards the whole parse by returning an empty
        // list.
        if (! (fields >> p >> w >> c >> s.rms >> s.peak >> s.first) || c > 1)
            return {};

        // Lines may come in any order: the vectors grow to fit the largest index, and gaps stay as
        // zeroed summaries.
        if (programs.size() <= p)
            programs.resize (p + 1);
        if (programs[p].size() <= w)
            programs[p].resize (w + 1);
        programs[p][w][c] = s;
    }
    return programs;
}
} // namespace halvex::test
