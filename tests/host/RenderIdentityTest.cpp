// Every factory program and the heaviest setting sound the same, to the bit, as the renders the
// references were taken from, through the VST3 bundle at the block sizes hosts use: with noise,
// and with noise that stops long enough for the echoes to die out and then plays again.
#include "RenderCases.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace halvex::test
{
namespace
{
using namespace renders;

std::map<std::string, std::string> References()
{
    std::map<std::string, std::string> references;
    std::ifstream file (HALVEX_RENDER_REFERENCES);
    for (std::string line; std::getline (file, line);)
        if (const auto space = line.rfind (' '); space != std::string::npos)
            references[line.substr (0, space)] = line.substr (space + 1);
    return references;
}

class RenderIdentityTest : public testing::TestWithParam<std::tuple<int, Input>>
{
};

TEST_P (RenderIdentityTest, SoundsAsTheReferenceAtEveryBlockSize)
{
    static const auto references = References();
    const auto [setting, input] = GetParam();
    for (const int blockSize : blockSizes)
    {
        const auto name = CaseName (setting, blockSize, input);
        const auto reference = references.find (name);
        ASSERT_NE (reference, references.end()) << "no reference for " << name;
        std::ostringstream hash;
        hash << std::hex << HashOf (Render (setting, blockSize, input));
        EXPECT_EQ (hash.str(), reference->second) << name;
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
