// Every factory program and the heaviest setting through the built .clap sound, to the bit, as
// the VST3 bundle's renders the references were taken from, at the same block sizes and with the
// same transport (120 BPM in 4/4, playing).
#include "ClapTestSupport.h"

#include "../host/RenderReferenceTest.h"

namespace halvex::test
{
namespace
{
using namespace renders;

juce::AudioBuffer<float> ClapRender (int setting, int blockSize, Input input)
{
    clap_host::ClapHost host (clapFile, { rate, (uint32_t) blockSize, false });
    if (setting == heaviest) // with the first block, as the VST3 host sends them
        for (const auto& [id, value] : bench::heaviestSetting)
            host.SendValue (ClapIdOf (id), 0, ClapValueOf (id, value));
    else
        EXPECT_TRUE (host.LoadPreset (std::to_string (setting)));
    host.SetTransport (120.0, 4, 4, true);

    auto audio = InputFor (input);
    host.Render (audio, blockSize);
    EXPECT_TRUE (NoCallOnTheWrongThread (host));
    return audio;
}

class ClapRenderTest : public testing::TestWithParam<RenderCase>
{
};

TEST_P (ClapRenderTest, SoundsAsTheVst3DoesAtEveryBlockSize)
{
    const auto [setting, input] = GetParam();
    ExpectTheReferencesAtEveryBlockSize (setting, input, [] (int s, int blockSize, Input i) { return ClapRender (s, blockSize, i); });
}

INSTANTIATE_TEST_SUITE_P (EverySetting, ClapRenderTest, EveryRenderCase(), RenderCaseName);
} // namespace
} // namespace halvex::test
