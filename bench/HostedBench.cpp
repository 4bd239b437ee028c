// What a host pays: the built bundles loaded through JUCE's VST3 and LV2 hosting, with a
// transport that reports tempo and time signature (120 BPM, 4/4, playing), 48 kHz, host blocks of
// 512 and of 64 frames of noise, after a warm-up of 25 s of audio; and beside them, in the same run
// and host, the delays a Linux musician would pick instead, when they are installed (Debian's
// calf-plugins, lsp-plugins-lv2 and mda-lv2; scripts/bench installs them).
//
//   build/bench/halvex_hosted_bench [--compare-with=OTHER.vst3] [benchmark options]
//
// --compare-with adds rows for another build of this plug-in's VST3 bundle (one from before a
// change, say), so that both are measured side by side. "time_per_frame" is CPU time per frame.
#include "BenchRow.h"
#include "BenchmarkMain.h"
#include "HostedSession.h"
#include "NoiseSource.h"
#include "PeerPlugin.h"

#include <HostedPlugin.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <set>

namespace
{
constexpr double rate = halvex::bench::hostedRate;

// The first pass over the two delay rings (about 22 s of audio) touches their memory for the
// first time; the rows measure the engine after that, as a session does.
constexpr double warmUpSeconds = 25.0;

/** The plug-in instance and the transport it reads, whoever loaded them. */
struct Subject
{
    juce::AudioPluginInstance& instance;
    halvex::host::TransportPlayHead& transport;
};

/** A parameter the host moves before every block, to its two values in turn. */
struct Automation
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float values[2] {};
};

/** Silence after the warm-up's noise, long enough for the echoes of every setting that ends to
    have ended, before the timed blocks, which are silent too. */
constexpr double silenceSeconds = 60.0;

/** The timed part, the same for every plug-in: one host block per iteration. */
void ProcessBlocks (benchmark::State& state, Subject subject, Automation automation = {}, bool silent = false)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    halvex::bench::FillNoise (source);
    juce::MidiBuffer midi;
    int block = 0;

    const auto processOne = [&]
    {
        if (automation.parameter != nullptr)
            automation.parameter->setValue (automation.values[++block % 2]);
        buffer.makeCopyOf (source, true);
        subject.instance.processBlock (buffer, midi);
        midi.clear();
        subject.transport.Advance (blockSize);
    };

    for (int done = 0; done < (int) (warmUpSeconds * rate); done += blockSize)
        processOne();

    if (silent)
    {
        source.clear();
        for (int done = 0; done < (int) (silenceSeconds * rate); done += blockSize)
            processOne();
    }

    for (auto _ : state)
    {
        processOne();
        benchmark::ClobberMemory();
    }

    using C = benchmark::Counter;
    state.counters["time_per_frame"] = C (blockSize, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["x_realtime"] = C (blockSize / rate, C::kIsIterationInvariantRate);
}

using halvex::bench::BenchRow;

void Ours (benchmark::State& state, const juce::File& bundle, const BenchRow& row)
{
    const int blockSize = (int) state.range (0);
    halvex::host::HostedPlugin plugin (bundle, { rate, blockSize, 2 });
    halvex::bench::StartTransport (plugin.Instance(), plugin.Transport(), blockSize);
    halvex::bench::ApplySetting (plugin, row.program);

    Automation automation;
    if (row.movedId != nullptr)
        automation = { &halvex::bench::FindParameter (plugin, row.movedId), { row.movedValues[0], row.movedValues[1] } };

    const Subject subject { plugin.Instance(), plugin.Transport() };

    ProcessBlocks (state, subject, automation, row.silent);
}

/** The host asks for the tail after every block of 512 frames while it moves dry/wet before
    every block, as a host may from its audio or its message thread: the cost of one call. */
void TailAsked (benchmark::State& state, const juce::File& bundle, int program)
{
    constexpr int blockSize = 512;
    halvex::host::HostedPlugin plugin (bundle, { rate, blockSize, 2 });
    halvex::bench::StartTransport (plugin.Instance(), plugin.Transport(), blockSize);
    halvex::bench::ApplySetting (plugin, program);
    auto& mix = halvex::bench::FindParameter (plugin, "mix");

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    halvex::bench::FillNoise (source);
    juce::MidiBuffer midi;
    double total = 0.0, longest = 0.0, tail = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        mix.setValue (++block % 2 == 0 ? 0.3f : 0.35f);
        buffer.makeCopyOf (source, true);
        plugin.Instance().processBlock (buffer, midi);
        plugin.Transport().Advance (blockSize);

        const auto start = std::chrono::steady_clock::now();
        tail += plugin.Instance().getTailLengthSeconds();
        const std::chrono::duration<double, std::nano> call = std::chrono::steady_clock::now() - start;
        total += call.count();
        longest = std::max (longest, call.count());
    }
    benchmark::DoNotOptimize (tail);
    state.counters["tail_ns_mean"] = total / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["tail_ns_max"] = longest;
}

/** Another maker's plug-in from an LV2 bundle, each parameter named with its value in the
    units its port declares (and that port's range). */
struct PeerRow
{
    std::string name;
    juce::File bundle;
    juce::String uri;
    std::vector<std::tuple<juce::String, float, float, float>> settings; // name, value, minimum, maximum
};

void Peer (benchmark::State& state, const PeerRow& row)
{
    const int blockSize = (int) state.range (0);
    halvex::bench::PeerPlugin plugin (row.bundle, row.uri, rate, blockSize);
    const Subject subject { plugin.Instance(), plugin.Transport() };
    halvex::bench::StartTransport (subject.instance, subject.transport, blockSize);

    for (const auto& [name, value, minimum, maximum] : row.settings)
        plugin.Set (name, value, minimum, maximum);

    static std::set<std::string> shown;
    if (! row.settings.empty() && shown.insert (row.name).second)
        std::cerr << "peer set-up, " << row.name << ": " << plugin.SettingsText() << std::endl;

    ProcessBlocks (state, subject);
}

double Minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

void Register (const std::string& name, std::function<void (benchmark::State&)> run)
{
    benchmark::RegisterBenchmark (name.c_str(), [run] (benchmark::State& state)
                                  {
                                      try
                                      {
                                          run (state);
                                      }
                                      catch (const halvex::host::HostError& error)
                                      {
                                          state.SkipWithError (error.what());
                                      }
                                  })
        ->Arg (512)
        ->Arg (64)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", Minimum);
}

void RegisterOurs (const std::string& label, const juce::File& bundle, bool withAutomation)
{
    std::vector<BenchRow> rows { { "Default", 0 }, { "Heaviest setting", -1 } };
    if (withAutomation)
        for (const auto& row : halvex::bench::DefaultWithAKnobMoved())
            rows.push_back (row);

    if (withAutomation)
        for (const auto& row : halvex::bench::SilentAfterTheTail())
            rows.push_back (row);

    for (const auto& row : rows)
        Register (label + "/" + row.name, [bundle, row] (auto& state) { Ours (state, bundle, row); });

    if (withAutomation)
        for (const auto& [name, program] : { std::pair ("Default", 0), std::pair ("Spacy Modulator", 13) })
            benchmark::RegisterBenchmark ((label + "/tail asked after every block, dry/wet moved every block/" + name).c_str(),
                                          [bundle, program = program] (auto& state) { TailAsked (state, bundle, program); })
                ->Unit (benchmark::kMicrosecond)
                ->ComputeStatistics ("max", [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); });
}

/** The peers: Calf's Vintage Delay set up like the "Default" program (sixteenths synchronised to
    the tempo, 4 on the left and 3 on the right, ping-pong, 30 % feedback, 30 % wet over the dry
    signal, full width), with a tape medium, which puts its filters in the feedback loop; LSP's
    Artistic Delay (stereo) and mda's DubDelay as they load. */
void RegisterPeers()
{
    const juce::File calf ("/usr/lib/lv2/calf.lv2"), lsp ("/usr/lib/lv2/lsp-plugins.lv2"), mda ("/usr/lib/lv2/mda.lv2");
    const auto calfRow = [&calf] (const std::string& medium, float value) -> PeerRow
    {
        return { "peer: Calf Vintage Delay/" + medium, calf, "http://calf.sourceforge.net/plugins/VintageDelay",
                 { { "Timing", 3.0f, 0.0f, 3.0f },           // Sync: the host's tempo
                   { "Host BPM", 120.0f, 1.0f, 300.0f },     // JUCE's LV2 hosting does not fill this port
                   { "Subdivide", 4.0f, 1.0f, 16.0f },       // sixteenths
                   { "Time L", 4.0f, 1.0f, 16.0f },
                   { "Time R", 3.0f, 1.0f, 16.0f },
                   { "Mix mode", 1.0f, 0.0f, 3.0f },         // ping-pong
                   { "Feedback", 0.3f, 0.0f, 1.0f },
                   { "Wet", 0.3f, 0.0f, 4.0f },
                   { "Dry", 1.0f, 0.0f, 4.0f },
                   { "Stereo Width", 1.0f, -1.0f, 1.0f },
                   { "Medium", value, 0.0f, 2.0f } } };
    };
    const PeerRow rows[] {
        calfRow ("Tape", 1.0f),
        calfRow ("Old Tape", 2.0f),
        { "peer: LSP Artistic Delay stereo", lsp, "http://lsp-plug.in/plugins/lv2/art_delay_stereo", {} },
        { "peer: mda DubDelay", mda, "http://drobilla.net/plugins/mda/DubDelay", {} },
    };

    for (const auto& row : rows)
    {
        if (row.bundle.isDirectory())
            Register (row.name, [row] (auto& state) { Peer (state, row); });
        else
            std::cerr << "no row for " << row.name << ": " << row.bundle.getFullPathName() << " is not installed (scripts/bench installs it)"
                      << std::endl;
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String compareWith (halvex::bench::TakeCompareWith (argc, argv));

    RegisterOurs ("hosted VST3", juce::File (HALVEX_VST3_BUNDLE), true);
    RegisterOurs ("hosted LV2", juce::File (HALVEX_LV2_BUNDLE), false);
    if (compareWith.isNotEmpty())
        RegisterOurs ("hosted VST3 (" + juce::File (compareWith).getParentDirectory().getFileName().toStdString() + ")",
                      juce::File (compareWith), true);
    RegisterPeers();

    return halvex::bench::RunRegisteredBenchmarks (argc, argv);
}
