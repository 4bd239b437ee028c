// The tempo as hosts give it, through the built bundles: an LV2 host that sends a position only
// when its transport changes (jalv), a VST3 host that skips its process context, and a host with
// no transport at all. The first echo of the default setting (line A, 4 sixteenths of a bar)
// tells which tempo the plug-in plays;
// with no feedback each click gives one echo.
#include "BundlePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace halvex::test::host_tempo
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The host's transport block by block: a position while one is set, none otherwise. */
class SparseTransport final : public juce::AudioPlayHead
{
public:
    void Set (double bpm, int numerator)
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (0);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, 4 });
        position = info;
    }

    void Clear() { position.reset(); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        return position.has_value() ? juce::Optional<PositionInfo> (*position) : juce::nullopt;
    }

private:
    std::optional<PositionInfo> position;
};

class HostTempoTest : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        plugin = Load (GetParam(), { rate, blockSize, 2 });
        plugin->Instance().setPlayHead (&transport);
        plugin->SetParameter (*plugin->FindParameter ("feedback"), 0.0f); // one echo a click
    }

    void TearDown() override { plugin->Instance().setPlayHead (nullptr); }

    void Blocks (int count) { plugin->ProcessSilence (count * blockSize); }

    /** Frames from a full-scale click on the left input to the first sound after it on the left
        output; -1 when none comes within two seconds. */
    int FirstEchoAfterAClick()
    {
        juce::AudioBuffer<float> audio (2, (int) (2.0 * rate));
        audio.clear();
        audio.setSample (0, 0, 1.0f);
        plugin->Process (audio);

        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-6f)
                return i;
        return -1;
    }

    SparseTransport transport;
    std::unique_ptr<host::HostedPlugin> plugin;
};

INSTANTIATE_TEST_SUITE_P (Formats, HostTempoTest, ::testing::Values (vst3Bundle, lv2Bundle), NameOfFormat);

TEST_P (HostTempoTest, APositionGivenOnceHoldsUntilTheNextOne)
{
    transport.Set (90.0, 4);
    Blocks (1);
    transport.Clear();
    Blocks (100);
    EXPECT_EQ (FirstEchoAfterAClick(), 32000); // a beat at 90 BPM

    transport.Set (140.0, 4);
    Blocks (1);
    transport.Clear();
    Blocks (100);
    EXPECT_EQ (FirstEchoAfterAClick(), 20571); // 20571.43 frames, heard on whole frames

    // The metre holds too: in 2/4 at 140 BPM four sixteenths are half a beat.
    transport.Set (140.0, 2);
    Blocks (1);
    transport.Clear();
    EXPECT_EQ (FirstEchoAfterAClick(), 10285);
}

TEST_P (HostTempoTest, AHostWithoutATransportPlaysTheSixteenthsAt120Bpm)
{
    Blocks (100);
    EXPECT_EQ (FirstEchoAfterAClick(), 24000);
}

TEST_P (HostTempoTest, AHostThatGivesItsTempoEveryBlockIsFollowedBlockByBlock)
{
    transport.Set (90.0, 4);
    EXPECT_EQ (FirstEchoAfterAClick(), 32000);
    transport.Set (140.0, 4);
    EXPECT_EQ (FirstEchoAfterAClick(), 20571);
}

} // namespace
} // namespace halvex::test::host_tempo
