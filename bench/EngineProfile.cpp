// One setting through the bare processor, as halvex_engine_bench runs it (48 kHz, plain transport,
// blocks of 512 of noise, 2-second warm-up), for a fixed number of blocks: something for a
// profiler to count. Under callgrind, only the measured blocks are collected:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredBlocks*'
//            build/bench/halvex_engine_profile heaviest 200
//
// SETTING is a factory program number or "heaviest", optionally followed by knob changes
// (ID=VALUE, normalised). It prints the frames it measured, so that the instruction count can be
// read per frame, and the wall time per frame (a hint for quick ablations; the benchmarks are
// halvex_engine_bench and halvex_hosted_bench).
#include "../effect/HalvexDelayAudioProcessor.h"
#include "HeaviestSetting.h"
#include "PlainPlayHead.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Run
{
    Run (HalvexDelayAudioProcessor& p, const juce::AudioBuffer<float>& s) : processor (p), source (s) {}

    HalvexDelayAudioProcessor& processor;
    const juce::AudioBuffer<float>& source;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void Blocks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }
    }
};

// Its own symbol, so that a profiler can be told to count only inside it.
__attribute__ ((noinline)) void MeasuredBlocks (Run& run, int count) { run.Blocks (count); }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s PROGRAM|heaviest BLOCKS [ID=VALUE...]\n", argv[0]);
        return 2;
    }
    const juce::String setting (argv[1]);
    const int blocks = juce::String (argv[2]).getIntValue();

    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize);
    juce::Random random (1234);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (channel, i, random.nextFloat() - 0.5f);

    Run run (processor, source);
    const int blocksPerSecond = (int) rate / blockSize;

    // Programs load once the engine runs with no filter slewing.
    run.Blocks (blocksPerSecond / 2);
    const auto setKnob = [&] (const juce::String& id, float value)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); p != nullptr && p->paramID == id)
                p->setValueNotifyingHost (value);
        processor.controlUpdatePending = true;
    };
    if (setting == "heaviest")
    {
        for (const auto& [id, value] : halvex::bench::heaviestSetting)
            setKnob (id, value);
    }
    else
    {
        processor.setCurrentProgram (setting.getIntValue());
    }
    for (int i = 3; i < argc; ++i)
    {
        const juce::String change (argv[i]);
        setKnob (change.upToFirstOccurrenceOf ("=", false, false), change.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }
    run.Blocks (2 * blocksPerSecond);

    const auto start = std::chrono::steady_clock::now();
    MeasuredBlocks (run, blocks);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    processor.setPlayHead (nullptr);
    std::printf ("%d frames measured, %.2f ns per frame\n", blocks * blockSize, took.count() / (blocks * blockSize));
    return 0;
}
