// Whole renders of every factory program and of the heaviest setting through the bare
// processor, at host blocks of 1, 64, 512 and 4096 frames, to compare the engine's output before
// and after a change that should not alter it.
//
//   halvex_render_programs render DIR     writes DIR/input.wav and DIR/bare-<n>-<block>.wav (32-bit float)
//   halvex_render_programs compare A B    the largest difference between same-named files of A and B
//
// DIR/input.wav is also what to feed the bundles (halvex render DIR/input.wav ...), so that the
// bare and the hosted renders of one version can be compared too.
#include "../effect/HalvexDelayAudioProcessor.h"
#include "HeaviestSetting.h"
#include "PlainPlayHead.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int inputSeconds = 6, tailSeconds = 3;
constexpr int blockSizes[] { 1, 64, 512, 4096 };

/** Noise, a tone and a click a second: every stage of the loop has something to do. */
juce::AudioBuffer<float> MakeInput()
{
    juce::AudioBuffer<float> input (2, (int) rate * inputSeconds);
    juce::Random random (99);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float tone = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 330.0f * (float) i / (float) rate);
        const float click = i % (int) rate == 0 ? 0.9f : 0.0f;
        input.setSample (0, i, tone + 0.2f * (random.nextFloat() - 0.5f) + click);
        input.setSample (1, i, 0.4f * (random.nextFloat() - 0.5f) + click);
    }
    return input;
}

bool WriteWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool ReadWav (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

/** `program` is a factory program, or -1 for the heaviest setting. */
juce::AudioBuffer<float> Render (int program, const juce::AudioBuffer<float>& input, int blockSize)
{
    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto runSilence = [&] (int frames)
    {
        for (int done = 0; done < frames; done += blockSize)
        {
            block.clear();
            processor.processBlock (block, midi);
        }
    };

    // Programs load once the engine runs with no filter slewing, as in a DAW.
    runSilence ((int) rate / 2);
    if (program >= 0)
    {
        processor.setCurrentProgram (program);
    }
    else
    {
        for (const auto& [id, value] : halvex::bench::heaviestSetting)
            for (auto* parameter : processor.getParameters())
                if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); p != nullptr && p->paramID == id)
                    p->setValueNotifyingHost (value);
        processor.controlUpdatePending = true;
    }

    const int total = input.getNumSamples() + (int) rate * tailSeconds;
    juce::AudioBuffer<float> output (2, total);
    output.clear();
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    for (int start = 0; start < total; start += blockSize)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, total - start));
        processor.processBlock (view, midi);
    }

    processor.setPlayHead (nullptr);
    return output;
}

int RenderAll (const juce::File& folder)
{
    if (! folder.createDirectory())
        return 1;

    const auto input = MakeInput();
    if (! WriteWav (folder.getChildFile ("input.wav"), input))
        return 1;

    HalvexDelayAudioProcessor names;
    for (int program = -1; program < names.getNumPrograms(); ++program)
        for (const int blockSize : blockSizes)
        {
            const auto name = program < 0 ? juce::String ("heaviest") : juce::String (program).paddedLeft ('0', 2);
            const auto file = folder.getChildFile ("bare-" + name + "-" + juce::String (blockSize) + ".wav");
            if (! WriteWav (file, Render (program, input, blockSize)))
                return 1;
        }
    return 0;
}

int CompareAll (const juce::File& before, const juce::File& after)
{
    int status = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (before, false, "*.wav"))
    {
        const auto other = after.getChildFile (entry.getFile().getFileName());
        juce::AudioBuffer<float> a, b;
        if (! ReadWav (entry.getFile(), a) || ! ReadWav (other, b) || a.getNumChannels() != b.getNumChannels()
            || a.getNumSamples() != b.getNumSamples())
        {
            std::printf ("%-24s cannot be compared\n", entry.getFile().getFileName().toRawUTF8());
            status = 1;
            continue;
        }

        double largest = 0.0;
        int differing = 0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double d = std::abs ((double) a.getSample (c, i) - (double) b.getSample (c, i));
                largest = juce::jmax (largest, d);
                differing += d > 0.0 || std::isnan (a.getSample (c, i)) != std::isnan (b.getSample (c, i)) ? 1 : 0;
            }
        std::printf ("%-24s max |difference| %.3g   samples differing %d of %d\n", entry.getFile().getFileName().toRawUTF8(),
                     largest, differing, a.getNumChannels() * a.getNumSamples());
    }
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (argc == 3 && juce::String (argv[1]) == "render")
        return RenderAll (cwd.getChildFile (argv[2]));
    if (argc == 4 && juce::String (argv[1]) == "compare")
        return CompareAll (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));

    std::fprintf (stderr, "usage: %s render DIR | compare BEFORE AFTER\n", argv[0]);
    return 2;
}
