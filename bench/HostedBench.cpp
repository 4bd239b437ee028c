// What a host pays: the built bundles loaded through JUCE's VST3 and LV2 hosting, with a
// transport that reports tempo and time signature (120 BPM, 4/4, playing), 48 kHz, blocks of
// 512 of noise, after a 2-second warm-up; and beside them, in the same run and host, the closest
// peer: Calf's "Vintage Delay" (Debian's calf-plugins), when it is installed.
//
//   build/bench/halvex_hosted_bench [--compare-with=OTHER.vst3] [benchmark options]
//
// --compare-with adds rows for another build of this plug-in's VST3 bundle (one from before a
// change, say), so that both are measured side by side. "time_per_frame" is CPU time per frame.
#include "BenchmarkMain.h"
#include "HeaviestSetting.h"
#include "PeerPlugin.h"

#include <HostedPlugin.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double warmUpSeconds = 2.0;
const juce::File calfBundle ("/usr/lib/lv2/calf.lv2");

/** The plug-in instance and the transport it reads, whoever loaded them. */
struct Subject
{
    juce::AudioPluginInstance& instance;
    halvex::host::TransportPlayHead& transport;
};

void FillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1234);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);
}

/** As a DAW drives it while playing: real time, tempo and time signature, transport running. */
void StartTransport (Subject subject)
{
    subject.instance.releaseResources();
    subject.instance.setNonRealtime (false);
    subject.instance.prepareToPlay (rate, blockSize);
    subject.transport.SetTempo (halvex::host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    subject.transport.Start();
}

/** The timed part, the same for every plug-in: one host block per iteration. */
void ProcessBlocks (benchmark::State& state, Subject subject)
{
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    FillNoise (source);
    juce::MidiBuffer midi;

    const auto processOne = [&]
    {
        buffer.makeCopyOf (source, true);
        subject.instance.processBlock (buffer, midi);
        midi.clear();
        subject.transport.Advance (blockSize);
    };

    for (int done = 0; done < (int) (warmUpSeconds * rate); done += blockSize)
        processOne();

    for (auto _ : state)
    {
        processOne();
        benchmark::ClobberMemory();
    }

    using C = benchmark::Counter;
    state.counters["time_per_frame"] = C (blockSize, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["x_realtime"] = C (blockSize / rate, C::kIsIterationInvariantRate);
}

/** `program` is a factory program index, or -1 for the heaviest setting. */
void Ours (benchmark::State& state, const juce::File& bundle, int program)
{
    halvex::host::HostedPlugin plugin (bundle, { rate, blockSize, 2 });
    const Subject subject { plugin.Instance(), plugin.Transport() };
    StartTransport (subject);

    if (program >= 0)
    {
        plugin.SelectProgram (program);
    }
    else
    {
        // Set as automation would: the engine takes them at its next periodic update, which
        // the warm-up includes along with the filter glides that follow.
        for (const auto& [id, value] : halvex::bench::heaviestSetting)
        {
            auto* parameter = plugin.FindParameter (id);
            if (parameter == nullptr)
            {
                state.SkipWithError ("no such parameter");
                return;
            }
            plugin.SetParameter (*parameter, value);
        }
    }

    ProcessBlocks (state, subject);
}

/** Calf's Vintage Delay set up like the "Default" program: sixteenths synchronised to the
    tempo (4 on the left, 3 on the right), ping-pong, 30 % feedback, 30 % wet over the dry
    signal, full width, and a tape medium, which puts its filters in the feedback loop. */
void Peer (benchmark::State& state, float medium)
{
    halvex::bench::PeerPlugin plugin (calfBundle, "http://calf.sourceforge.net/plugins/VintageDelay", rate, blockSize);
    const Subject subject { plugin.Instance(), plugin.Transport() };
    StartTransport (subject);

    plugin.Set ("Timing", 3.0f, 0.0f, 3.0f);       // Sync: the host's tempo
    plugin.Set ("Host BPM", 120.0f, 1.0f, 300.0f); // JUCE's LV2 hosting does not fill this port
    plugin.Set ("Subdivide", 4.0f, 1.0f, 16.0f);   // sixteenths
    plugin.Set ("Time L", 4.0f, 1.0f, 16.0f);
    plugin.Set ("Time R", 3.0f, 1.0f, 16.0f);
    plugin.Set ("Mix mode", 1.0f, 0.0f, 3.0f); // ping-pong
    plugin.Set ("Feedback", 0.3f, 0.0f, 1.0f);
    plugin.Set ("Wet", 0.3f, 0.0f, 4.0f);
    plugin.Set ("Dry", 1.0f, 0.0f, 4.0f);
    plugin.Set ("Stereo Width", 1.0f, -1.0f, 1.0f);
    plugin.Set ("Medium", medium, 0.0f, 2.0f);

    static std::set<float> shown;
    if (shown.insert (medium).second)
        std::cerr << "peer set-up: " << plugin.SettingsText() << std::endl;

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
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", Minimum);
}

void RegisterOurs (const std::string& label, const juce::File& bundle)
{
    Register (label + "/Default", [bundle] (auto& state) { Ours (state, bundle, 0); });
    Register (label + "/Heaviest setting", [bundle] (auto& state) { Ours (state, bundle, -1); });
}

/** Takes --compare-with=BUNDLE out of the arguments; empty without it. */
juce::String TakeCompareWith (int& argc, char** argv)
{
    const juce::String option ("--compare-with=");
    juce::String bundle;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]).startsWith (option))
            bundle = juce::String (argv[i]).substring (option.length());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return bundle;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto compareWith = TakeCompareWith (argc, argv);

    RegisterOurs ("hosted VST3", juce::File (HALVEX_VST3_BUNDLE));
    RegisterOurs ("hosted LV2", juce::File (HALVEX_LV2_BUNDLE));
    if (compareWith.isNotEmpty())
        RegisterOurs ("hosted VST3 (" + juce::File (compareWith).getParentDirectory().getFileName().toStdString() + ")",
                      juce::File (compareWith));

    if (calfBundle.isDirectory())
    {
        Register ("peer: Calf Vintage Delay/Tape", [] (auto& state) { Peer (state, 1.0f); });
        Register ("peer: Calf Vintage Delay/Old Tape", [] (auto& state) { Peer (state, 2.0f); });
    }
    else
    {
        std::cerr << "no peer row: Calf's plug-ins are not installed (scripts/bench installs them)" << std::endl;
    }

    return halvex::bench::RunRegisteredBenchmarks (argc, argv);
}
