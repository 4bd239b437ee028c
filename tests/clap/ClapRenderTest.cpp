// Every factory program and the heaviest setting through the built .clap sound, to the bit, as
// the VST3 bundle's renders the references were taken from, at the same block sizes and with the
// same transport (120 BPM in 4/4, playing).
#include "ClapTestSupport.h"

#include "../host/RenderCases.h"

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

class ClapRenderTest : public testing::TestWithParam<std::tuple<int, Input>>
{
};

TEST_P (ClapRenderTest, SoundsAsTheVst3DoesAtEveryBlockSize)
{
    static const auto references = ReadReferences (HALVEX_RENDER_REFERENCES);
    const auto [setting, input] = GetParam();
    for (const int blockSize : blockSizes)
    {
        const auto name = CaseName (setting, blockSize, input);
        const auto reference = references.find (name);
        ASSERT_NE (reference, references.end()) << "no reference for " << name;
        EXPECT_EQ (HashText (ClapRender (setting, blockSize, input)), reference->second) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (EverySetting, ClapRenderTest,
                          testing::Combine (testing::Range (heaviest, 15), testing::Values (Input::plain, Input::silenceThenPlay)),
                          [] (const auto& test)
                          {
                              const int setting = std::get<0> (test.param);
                              return (setting == heaviest ? std::string ("Heaviest") : "Program" + std::to_string (setting))
                                     + (std::get<1> (test.param) == Input::plain ? "Plain" : "SilenceThenPlay");
                          });
} // namespace
} // namespace halvex::test
