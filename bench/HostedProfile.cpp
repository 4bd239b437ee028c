// halvex_engine_profile through a built bundle with JUCE's hosting, as halvex_hosted_bench drives
// it (48 kHz, its transport, noise, 25 s of warm-up): what a host's blocks cost, the plug-in
// format's wrapper and the host's side included. Under callgrind:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredBlocks*'
//            build/bench/halvex_hosted_profile BUNDLE --block 64 0 800
//
// After BUNDLE, the arguments of ProfileArguments.h; a moved knob is set as a host's automation
// sets it.
#include "HostedSession.h"
#include "NoiseSource.h"
#include "ProfileArguments.h"

#include <juce_events/juce_events.h>

#include <ctime>
#include <cstdio>

namespace
{
struct Run
{
    Run (halvex::host::HostedPlugin& p, const halvex::bench::ProfileArguments& a) : plugin (p), arguments (a) {}

    halvex::host::HostedPlugin& plugin;
    const halvex::bench::ProfileArguments& arguments;
    juce::AudioProcessorParameter* automated = nullptr;
    juce::AudioBuffer<float> source { 2, arguments.blockSize }, buffer { 2, arguments.blockSize };
    juce::MidiBuffer midi;
    int block = 0;

    void Blocks (int count)
    {
        for (int i = 0; i < count; ++i, ++block)
        {
            if (automated != nullptr)
                automated->setValue (arguments.AutomatedValue (block));
            buffer.makeCopyOf (source, true);
            plugin.Instance().processBlock (buffer, midi);
            midi.clear();
            plugin.Transport().Advance (arguments.blockSize);
        }
    }
};

// Its own symbol, so that a profiler can be told to count only inside it.
__attribute__ ((noinline)) void MeasuredBlocks (Run& run, int count) { run.Blocks (count); }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto arguments = halvex::bench::ParseProfileArguments (juce::StringArray (argv + 2, juce::jmax (0, argc - 2)));
    if (argc < 2 || ! arguments.has_value())
    {
        std::fprintf (stderr, "usage: %s BUNDLE %s\n", argv[0], halvex::bench::profileUsage);
        return 2;
    }

    try
    {
        using namespace halvex::bench;
        halvex::host::HostedPlugin plugin (juce::File (argv[1]), { hostedRate, arguments->blockSize, 2 });
        StartTransport (plugin.Instance(), plugin.Transport(), arguments->blockSize);
        ApplySetting (plugin, arguments->setting == "heaviest" ? -1 : arguments->setting.getIntValue());
        for (const auto& [id, value] : arguments->knobs)
            plugin.SetParameter (FindParameter (plugin, id), value);

        Run run (plugin, *arguments);
        FillNoise (run.source);
        run.Blocks ((int) (25.0 * hostedRate) / arguments->blockSize);
        if (arguments->automatedId.isNotEmpty())
            run.automated = &FindParameter (plugin, arguments->automatedId);

        const auto start = std::clock();
        MeasuredBlocks (run, arguments->blocks);
        const double took = 1.0e9 * (double) (std::clock() - start) / CLOCKS_PER_SEC; // CPU time, as the benchmarks report
        const int frames = arguments->blocks * arguments->blockSize;
        std::printf ("%d frames measured, %.2f ns per frame\n", frames, took / frames);
    }
    catch (const halvex::host::HostError& error)
    {
        std::fprintf (stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
