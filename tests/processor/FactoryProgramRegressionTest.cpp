/*
 * Checks that each of the fifteen factory programs still renders the per-window summaries recorded
 * in the file named by HALVEX_ENGINE_REFERENCES. The file is read whole and parsed by
 * ParseReferences, then each program is rendered afresh by RenderFactoryProgram and compared
 * window by window and channel by channel. A second test checks that the renders carry sound at
 * all.
 */
#include "ProgramRender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace halvex::test;

namespace
{
// Mixed tolerance of 1e-6 absolute plus 1e-5 relative: for an expected rms of 0.5 anything within
// 0.000006 passes, and near zero the absolute part absorbs rounding noise.
bool Close (double actual, double expected) { return std::abs (actual - expected) <= 1.0e-6 + 1.0e-5 * std::abs (expected); }

TEST (FactoryProgramRegressionTest, EveryProgramStillSoundsAsRecorded)
{
    std::ifstream file (HALVEX_ENGINE_REFERENCES);
    ASSERT_TRUE (file.good()) << HALVEX_ENGINE_REFERENCES;
    std::stringstream text;
    text << file.rdbuf();

    const auto references = ParseReferences (text.str());
    // Any count but 15 means the file is incomplete or unreadable; ParseReferences returns an
    // empty list on any bad line.
    ASSERT_EQ (references.size(), 15u);

    for (int program = 0; program < 15; ++program)
    {
        const auto& expected = references[(size_t) program];
        const auto actual = RenderFactoryProgram (program);
        // ASSERT leaves the test here, because the window loop below would index past the shorter
        // list.
        ASSERT_EQ (actual.size(), expected.size()) << program;

        int mismatches = 0;
        for (size_t w = 0; w < actual.size(); ++w)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto& a = actual[w][c];
                const auto& e = expected[w][c];
                if (Close (a.rms, e.rms) && Close (a.peak, e.peak) && Close (a.first, e.first))
                    continue;
                // Only a program's first differing window is reported in full; the rest are only
                // counted, which keeps the log short.
                if (mismatches++ == 0)
                    ADD_FAILURE() << "program " << program << " window " << w << " channel " << c << ": rms " << a.rms
                                  << " (recorded " << e.rms << "), peak " << a.peak << " (" << e.peak << "), first " << a.first
                                  << " (" << e.first << ")";
            }
        }
        EXPECT_EQ (mismatches, 0) << "windows that differ in program " << program;
    }
}

TEST (FactoryProgramRegressionTest, TheRecordedRendersAreNotSilent)
{
    // A reference of silence would pass any engine that produces nothing.
    for (int program = 0; program < 15; ++program)
    {
        double wetEnergy = 0.0;
        // Both channels' rms are summed over every window of the render.
        for (const auto& window : RenderFactoryProgram (program))
            wetEnergy += window[0].rms + window[1].rms;
        EXPECT_GT (wetEnergy, 0.01) << program;
    }
}
} // namespace
