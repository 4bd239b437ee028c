// halvex render through the real bundles: what the plug-in does must not depend on how the
// host cuts the audio into blocks, on the plug-in format, or on how its settings arrived.
#include "E2eHelpers.h"

namespace halvex::test
{
namespace
{

/** Renders and reads the result back; fails the test when halvex does. */
Audio Render (const std::string& output, std::vector<std::string> arguments)
{
    // "render" always comes first and the output path last, so an input file given by the caller
    // comes first among the options in between.
    arguments.insert (arguments.begin(), "render");
    arguments.push_back (output);
    const auto result = RunHalvex (arguments);
    // A failed render is recorded with EXPECT rather than ASSERT, because this function returns a
    // value. ReadAudio then gives an empty result that later checks catch.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return ReadAudio (juce::File (output));
}

TEST (RenderTest, BlockSizesFromOneTo4096GiveBitIdenticalOutput)
{
    const ScratchFolder scratch;
    const std::vector<std::string> setting { "--program", "Dub Reggae 1", "--set", "chorus=0.3", "--seconds", "1" };

    // The reference is rendered without --block, at halvex's default block size.
    const auto reference = Render (scratch.Path ("block512.wav"), setting);
    // An empty reference would let empty renders compare as identical, so the test stops here if
    // nothing was rendered.
    ASSERT_GT (reference.samples.getNumSamples(), 0);

    // Sizes 1 and 7 split the audio at uneven places, while 4096 may cover more audio than a
    // smaller default block does.
    for (const auto* block : { "1", "7", "64", "4096" })
    {
        auto arguments = setting;
        arguments.insert (arguments.end(), { "--block", block });
        // Every size writes the same file, which is read back before the next iteration renders
        // over it.
        const auto rendered = Render (scratch.Path ("other.wav"), arguments);
        EXPECT_TRUE (BitIdentical (rendered.samples, reference.samples)) << "block size " << block;
    }
}

TEST (RenderTest, StateSavedAfterAProgramAndChangesRendersTheSameInAFreshInstance)
{
    const ScratchFolder scratch;
    const auto original = Render (scratch.Path ("original.wav"),
                                  { "--program", "Hihat Confuser", "--set", "feedback=0.5", "--set", "eq_freq=0.25",
                                    "--set", "lfo_amnt=0.125", "--save-state", scratch.Path ("saved.state") });
    // A second process starts with only the saved state, so nothing carries over from the first
    // render except that file.
    const auto restored = Render (scratch.Path ("restored.wav"), { "--state", scratch.Path ("saved.state") });

    EXPECT_TRUE (BitIdentical (restored.samples, original.samples));

    const auto state = ReadSavedState (scratch / "saved.state");
    ASSERT_NE (state, nullptr);
    // Values set with --set must survive in the state file, stored as four-decimal text.
    EXPECT_EQ (state->getStringAttribute ("feedback"), "0.5000");
    EXPECT_EQ (state->getStringAttribute ("eq_freq"), "0.2500");
    EXPECT_EQ (state->getStringAttribute ("lfo_amnt"), "0.1250");
    EXPECT_EQ (state->getStringAttribute ("chorus"), "1.0000"); // the program's own
}

TEST (RenderTest, ProgramsSelectedByNameOrIndexGiveThePluginTheProgram)
{
    const ScratchFolder scratch;
    const auto byName = Render (scratch.Path ("name.wav"), { "--program", "Late At The Party", "--save-state", scratch.Path ("name.state") });
    // Index 10 and the name must reach the same program: the audio must match bit for bit and both
    // states must hold the same values.
    const auto byIndex = Render (scratch.Path ("index.wav"), { "--program", "10", "--save-state", scratch.Path ("index.state") });

    EXPECT_TRUE (BitIdentical (byIndex.samples, byName.samples));

    for (const auto* name : { "name.state", "index.state" })
    {
        const auto state = ReadSavedState (scratch / name);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("time_a"), "1.0000") << name;
        EXPECT_EQ (state->getStringAttribute ("time_b"), "0.3200") << name;
        EXPECT_EQ (state->getStringAttribute ("mix"), "0.5000") << name;
    }
}

TEST (RenderTest, BypassPassesTheInputThroughUnchanged)
{
    struct Case
    {
        std::string bundle;
        int numChannels;
    };

    const ScratchFolder scratch;

    for (const auto& c : { Case { vst3, 2 }, Case { vst3, 1 }, Case { lv2, 2 } })
    {
        // The input is rewritten for every case, so its channel count follows c.numChannels.
        WriteTestInput (scratch / "input.wav", c.numChannels, 44100.0, 0.5);
        const auto input = ReadAudio (scratch / "input.wav");
        auto output = Render (scratch.Path ("bypassed.wav"),
                                    { scratch.Path ("input.wav"), "--plugin", c.bundle, "--bypass",
                                      "--program", "Howling Monster", "--seconds", "0.25" });

        ASSERT_EQ (output.samples.getNumChannels(), c.numChannels);
        // The output is the input plus a 0.25 s tail, which is 0.25 × 44100 = 11025 samples.
        ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples() + 11025);

        // head refers to the output's own channel data, limited to the input's length, so the
        // input part can be compared without copying.
        juce::AudioBuffer<float> head (output.samples.getArrayOfWritePointers(), c.numChannels, input.samples.getNumSamples());
        EXPECT_TRUE (BitIdentical (head, input.samples)) << c.bundle << ", " << c.numChannels << " channels";

        for (int channel = 0; channel < c.numChannels; ++channel)
            EXPECT_EQ (output.samples.findMinMax (channel, input.samples.getNumSamples(), 11025), juce::Range<float>())
                << "tail of channel " << channel;
    }
}

TEST (RenderTest, EveryRateAndLayoutRendersFiniteAudio)
{
    struct Case
    {
        std::string bundle;
        int numChannels;
    };

    const ScratchFolder scratch;

    for (const auto rate : { 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 })
    {
        // Each rate gets fresh inputs 0.25 s long, in both stereo and mono.
        WriteTestInput (scratch / "stereo.wav", 2, rate, 0.25);
        WriteTestInput (scratch / "mono.wav", 1, rate, 0.25);

        for (const auto& c : { Case { vst3, 2 }, Case { vst3, 1 }, Case { lv2, 2 } })
        {
            const auto input = scratch.Path (c.numChannels == 1 ? "mono.wav" : "stereo.wav");
            const auto output = Render (scratch.Path ("out.wav"), { input, "--plugin", c.bundle, "--program", "Spacy Modulator",
                                                                   "--seconds", "0.5" });
            const auto context = c.bundle + ", " + std::to_string (c.numChannels) + " channels at " + std::to_string (rate);

            EXPECT_DOUBLE_EQ (output.sampleRate, rate) << context;
            ASSERT_EQ (output.samples.getNumChannels(), c.numChannels) << context;
            // The expected length is input plus tail. At 44100 that is 11025 + 22050 = 33075
            // samples.
            EXPECT_EQ (output.samples.getNumSamples(), juce::roundToInt (0.25 * rate) + juce::roundToInt (0.5 * rate)) << context;

            for (int channel = 0; channel < c.numChannels; ++channel)
            {
                const auto* samples = output.samples.getReadPointer (channel);
                // isfinite rejects both NaN and infinity in any output sample.
                EXPECT_TRUE (std::all_of (samples, samples + output.samples.getNumSamples(), [] (float s) { return std::isfinite (s); }))
                    << context;
            }
        }
    }
}

TEST (RenderTest, Lv2RendersTheSameSamplesAsVst3WithAndWithoutTransport)
{
    const ScratchFolder scratch;

    // One pass sets tempo and metre explicitly, and the other renders with no transport at all.
    for (const auto& transport : std::vector<std::vector<std::string>> { { "--bpm", "140", "--numerator", "3" }, { "--no-transport" } })
    {
        std::vector<std::string> arguments { "--program", "Dub Reggae 2", "--set", "stereo=0.4", "--seconds", "1" };
        arguments.insert (arguments.end(), transport.begin(), transport.end());

        auto throughVst3 = arguments;
        throughVst3.insert (throughVst3.end(), { "--plugin", vst3 });
        auto throughLv2 = arguments;
        throughLv2.insert (throughLv2.end(), { "--plugin", lv2 });

        const auto fromVst3 = Render (scratch.Path ("vst3.wav"), throughVst3);
        const auto fromLv2 = Render (scratch.Path ("lv2.wav"), throughLv2);
        // transport[0] names which pass failed.
        EXPECT_TRUE (BitIdentical (fromLv2.samples, fromVst3.samples)) << transport[0];
    }
}

TEST (RenderTest, WavIsFloatAndAiffAndFlacHold24Bits)
{
    const ScratchFolder scratch;
    const auto wav = Render (scratch.Path ("out.wav"), { "--program", "Retro Reverb", "--seconds", "0.5" });
    // WAV output is 32-bit float.
    EXPECT_EQ (wav.bitsPerSample, 32);

    for (const auto* name : { "out.aiff", "out.flac" })
    {
        const auto other = Render (scratch.Path (name), { "--program", "Retro Reverb", "--seconds", "0.5" });
        EXPECT_EQ (other.bitsPerSample, 24) << name;
        ASSERT_EQ (other.samples.getNumSamples(), wav.samples.getNumSamples()) << name;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < wav.samples.getNumSamples(); ++i)
                ASSERT_NEAR (other.samples.getSample (channel, i), juce::jlimit (-1.0f, 1.0f, wav.samples.getSample (channel, i)), 1.0e-6f)
                    << name << " sample " << i;
    }
}

TEST (RenderTest, DemoLoopLastsFourBarsAtTheTempoPlusTheTail)
{
    const ScratchFolder scratch;
    // Without an input file, halvex renders its demo loop.
    const auto demo = Render (scratch.Path ("demo.wav"), { "--bpm", "90", "--numerator", "3", "--rate", "44100", "--seconds", "2" });

    EXPECT_DOUBLE_EQ (demo.sampleRate, 44100.0);
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    // At 90 bpm a beat lasts 60 / 90 s, which is 29400 samples at 44100. Four bars of three beats
    // give 352800 samples, and the 2 s tail adds 88200, for 441000 in all.
    EXPECT_EQ (demo.samples.getNumSamples(), 4 * 3 * 29400 + 2 * 44100);
    // A peak above 0.1 in the loop part shows the demo produced real audio, not silence.
    EXPECT_GT (demo.samples.getMagnitude (0, 4 * 3 * 29400), 0.1f);
}

} // namespace
} // namespace halvex::test
