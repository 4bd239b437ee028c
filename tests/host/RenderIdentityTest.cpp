// Every factory program and the heaviest setting sound the same, to the bit, as the renders the
// references were taken from, through the VST3 bundle at the block sizes hosts use: with noise,
// and with noise that stops long enough for the echoes to die out and then plays again.
#include "RenderCases.h"

#include <gtest/gtest.h>

namespace halvex::test
{
namespace
{
using namespace renders;

class RenderIdentityTest : public testing::TestWithParam<std::tuple<int, Input>>
{
};

TEST_P (RenderIdentityTest, SoundsAsTheReferenceAtEveryBlockSize)
{
    static const auto references = ReadReferences (HALVEX_RENDER_REFERENCES);
    const auto [setting, input] = GetParam();
    for (const int blockSize : blockSizes)
    {
        const auto name = CaseName (setting, blockSize, input);
        const auto reference = references.find (name);
        ASSERT_NE (reference, references.end()) << "no reference for " << name;
        EXPECT_EQ (HashText (Render (setting, blockSize, input)), reference->second) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (EverySetting, RenderIdentityTest,
                          testing::Combine (testing::Range (heaviest, 15), testing::Values (Input::plain, Input::silenceThenPlay)),
                          [] (const auto& test)
                          {
                              const int setting = std::get<0> (test.param);
                              return (setting == heaviest ? std::string ("Heaviest") : "Program" + std::to_string (setting))
                                     + (std::get<1> (test.param) == Input::plain ? "Plain" : "SilenceThenPlay");
                          });
} // namespace
} // namespace halvex::test
