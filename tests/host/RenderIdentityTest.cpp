// Every factory program and the heaviest setting sound the same, to the bit, as the renders the
// references were taken from, through the VST3 bundle at the block sizes hosts use: with noise,
// and with noise that stops long enough for the echoes to die out and then plays again.
#include "RenderReferenceTest.h"

#include <gtest/gtest.h>

namespace halvex::test
{
namespace
{
using namespace renders;

class RenderIdentityTest : public testing::TestWithParam<RenderCase>
{
};

TEST_P (RenderIdentityTest, SoundsAsTheReferenceAtEveryBlockSize)
{
    const auto [setting, input] = GetParam();
    ExpectTheReferencesAtEveryBlockSize (setting, input, [] (int s, int blockSize, Input i) { return Render (s, blockSize, i); });
}

INSTANTIATE_TEST_SUITE_P (EverySetting, RenderIdentityTest, EveryRenderCase(), RenderCaseName);
} // namespace
} // namespace halvex::test
