// lilv's batch tool, lv2apply, which offers a plug-in no feature at all, leaves every port but
// audio and controls unconnected, runs one frame at a time and gives no tempo.
#include "../e2e/E2eHelpers.h"
#include "../host/BundlePaths.h"

#include <gtest/gtest.h>

namespace halvex::test
{
namespace
{
constexpr double clickRate = 48000.0;
constexpr int clickFrame = 1000;

void WriteClick (const juce::File& file, int numFrames)
{
    juce::AudioBuffer<float> click (2, numFrames);
    click.clear();
    click.setSample (0, clickFrame, 0.9f);
    click.setSample (1, clickFrame, 0.9f);

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), clickRate, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (click, 0, numFrames);
}

int FirstSoundAfter (const juce::AudioBuffer<float>& audio, int channel, int frame)
{
    for (int i = frame + 1; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (channel, i)) > 1.0e-6f)
            return i;
    return -1;
}

TEST (Lv2ApplyTest, RendersAClickWithItsEchoAsTheVst3DoesAt120Bpm)
{
    ScratchFolder scratch;
    WriteClick (scratch / "click.wav", (int) (2.5 * clickRate));

    // Stereo lines (a choice by its position) kept apart, all wet, some feedback; A at eight
    // sixteenths, B at four.
    const std::map<juce::String, float> ports { { "mix", 1.0f }, { "stereo", 1.0f }, { "feedback", 0.4f }, { "mode", 1.0f }, { "time_a", 7.0f / 15.0f },
                                                { "time_b", 3.0f / 15.0f } };
    std::vector<std::string> command { HALVEX_LV2APPLY, "-i", scratch.Path ("click.wav"), "-o", scratch.Path ("echo.wav") };
    for (const auto& [symbol, value] : ports)
        command.insert (command.end(), { "-c", symbol.toStdString(), juce::String (value, 9).toStdString() });
    command.push_back ("https://www.tolvane.com/plugins/halvex-delay");

    const auto result = RunProgram (command, { { "LV2_PATH", PathOf (lv2Bundle.File().getParentDirectory()) } });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = ReadAudio (scratch / "echo.wav");
    ASSERT_EQ (rendered.samples.getNumChannels(), 2);

    // 120 BPM in 4/4: a bar is two seconds, eight sixteenths one second.
    EXPECT_EQ (FirstSoundAfter (rendered.samples, 0, clickFrame), clickFrame + 48000);
    EXPECT_EQ (FirstSoundAfter (rendered.samples, 1, clickFrame), clickFrame + 24000);

    auto reference = Load (vst3Bundle, { clickRate, 512, 2 });
    for (const auto& [id, value] : ports)
        reference->SetParameter (*reference->FindParameter (id), id == "mode" ? value / 9.0f : value);
    reference->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    reference->Transport().Start();
    auto expected = ReadAudio (scratch / "click.wav").samples;
    reference->Process (expected);

    EXPECT_TRUE (BitIdentical (rendered.samples, expected));
}

} // namespace
} // namespace halvex::test
