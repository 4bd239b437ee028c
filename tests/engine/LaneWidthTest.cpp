// The chorus and the equaliser's sweep are computed four lanes wide on processors with AVX2 and
// two wide elsewhere. Both must sound the same to the bit, or a project would render differently
// from one machine to the next.
#include "EngineHarness.h"
#include "ProgramRender.h"

#include <gtest/gtest.h>

using namespace halvex::test;

namespace
{
std::vector<StereoFrame> RenderProgram (int program, bool wide)
{
    ahead::UseWideLanes (wide);
    EngineHarness engine ((double) renderRate);
    engine.Settle();
    engine.processor.setCurrentProgram (program);
    const auto out = engine.Render (RegressionSignal(), 512);
    ahead::UseWideLanes (true);
    return out;
}

TEST (LaneWidthTest, WideAndNarrowLanesGiveTheSameRenders)
{
    if (! ahead::WideLanesAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

    // Every program; those with chorus or sweep exercise both kernels.
    for (int program = 0; program < 15; ++program)
        EXPECT_TRUE (SameFrames (RenderProgram (program, false), RenderProgram (program, true))) << program;
}
} // namespace
