// One setting through the bare processor, as halvex_engine_bench runs it (48 kHz, plain transport,
// noise, 25 s of warm-up), for a fixed number of blocks: something for a profiler to count.
// Under callgrind, only the measured blocks are collected:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredBlocks*'
//            build/bench/halvex_engine_profile heaviest 200
//
// The arguments are those of ProfileArguments.h: a knob can be set once, or moved before every
// block as the editor moves it. It prints the frames it measured, so that the instruction count
// can be read per frame, and the processor time per frame (a hint for quick ablations; the benchmarks
// are halvex_engine_bench and halvex_hosted_bench). halvex_hosted_profile does the same through a
// bundle.
#include "../effect/HalvexDelayAudioProcessor.h"
#include "HeaviestSetting.h"
#include "NoiseSource.h"
#include "PlainPlayHead.h"
#include "ProfileArguments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>
#include <cstdio>
#include <functional>

namespace
{
constexpr double rate = 48000.0;

struct Run
{
    Run (HalvexDelayAudioProcessor& p, const juce::AudioBuffer<float>& s) : processor (p), source (s) {}

    HalvexDelayAudioProcessor& processor;
    const juce::AudioBuffer<float>& source;
    juce::AudioBuffer<float> buffer { source.getNumChannels(), source.getNumSamples() };
    juce::MidiBuffer midi;
    std::function<void (int)> beforeBlock = [] (int) {};

    void Blocks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            beforeBlock (i);
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }
    }
};

// Its own symbol, so that a profiler can be told to count only inside it.
__attribute__ ((noinline)) void MeasuredBlocks (Run& run, int count) { run.Blocks (count); }

juce::AudioProcessorParameterWithID* FindKnob (HalvexDelayAudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); p != nullptr && p->paramID == id)
            return p;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto arguments = halvex::bench::ParseProfileArguments (juce::StringArray (argv + 1, argc - 1));
    if (! arguments.has_value())
    {
        std::fprintf (stderr, "usage: %s %s\n", argv[0], halvex::bench::profileUsage);
        return 2;
    }
    const int blockSize = arguments->blockSize;

    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize);
    halvex::bench::FillNoise (source);

    Run run (processor, source);
    const int blocksPerSecond = juce::jmax (1, (int) rate / blockSize);

    // As the editor turns a knob: the value, then a request for an update.
    const auto turn = [&processor] (juce::AudioProcessorParameter& knob, float value)
    {
        knob.setValueNotifyingHost (value);
        processor.controlUpdatePending = true;
    };
    const auto setKnob = [&] (const juce::String& id, float value)
    {
        if (auto* knob = FindKnob (processor, id))
            turn (*knob, value);
        else
            std::fprintf (stderr, "no parameter %s\n", id.toRawUTF8());
    };

    // Programs load once the engine runs with no filter slewing.
    run.Blocks (blocksPerSecond / 2);
    if (arguments->setting == "heaviest")
    {
        for (const auto& [id, value] : halvex::bench::heaviestSetting)
            setKnob (id, value);
    }
    else
    {
        processor.setCurrentProgram (arguments->setting.getIntValue());
    }
    for (const auto& [id, value] : arguments->knobs)
        setKnob (id, value);
    // Past the rings' first touch (about 22 s of audio), as the benchmarks are.
    run.Blocks (25 * blocksPerSecond);

    if (auto* automated = FindKnob (processor, arguments->automatedId))
        run.beforeBlock = [&, automated] (int block) { turn (*automated, arguments->AutomatedValue (block)); };

    const auto start = std::clock();
    MeasuredBlocks (run, arguments->blocks);
    const double took = 1.0e9 * (double) (std::clock() - start) / CLOCKS_PER_SEC; // CPU time, as the benchmarks report
    processor.setPlayHead (nullptr);
    const int frames = arguments->blocks * blockSize;
    std::printf ("%d frames measured, %.2f ns per frame\n", frames, took / frames);
    return 0;
}
