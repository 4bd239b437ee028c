// processBlock of the bare processor at 48 kHz with a plain transport (120 BPM, 4/4), for every
// factory program and for the heaviest setting, at block sizes 32, 512 and 4096, after a 2-second
// warm-up. halvex_hosted_bench measures the same through the built bundles.
//
//   build/bench/halvex_engine_bench
//
// Both counters come from the CPU time: "time_per_frame" is the time per frame, and
// "x_realtime" the seconds of audio processed per second (the "/s" it is printed with).
#include "../effect/HalvexDelayAudioProcessor.h"
#include "../tests/BareEffect.h"
#include "BenchmarkMain.h"
#include "HeaviestSetting.h"
#include "PlainPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace
{
constexpr double rate = 48000.0;

void SetKnob (juce::AudioParameterFloatTolvane* parameter, float value, HalvexDelayAudioProcessor& processor)
{
    static_cast<juce::AudioProcessorParameter&> (*parameter).setValueNotifyingHost (value);
    processor.controlUpdatePending = true;
}

void ApplyHeaviestSetting (HalvexDelayAudioProcessor& processor)
{
    for (const auto& [id, value] : halvex::bench::heaviestSetting)
        for (auto* parameter : processor.getParameters())
            if (auto* knob = dynamic_cast<juce::AudioParameterFloatTolvane*> (parameter); knob != nullptr && knob->paramID == id)
                SetKnob (knob, value, processor);
}

void ReportPerFrame (benchmark::State& state, int blockSize)
{
    using C = benchmark::Counter;
    const double frames = (double) blockSize;
    state.counters["time_per_frame"] = C (frames, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["x_realtime"] = C (frames / rate, C::kIsIterationInvariantRate);
}

void FillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1234);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);
}

constexpr int heaviestGliding = -1, heaviestSettled = -2;

/** `program` is a factory program index, or one of the two heaviest set-ups. */
void ProcessBlock (benchmark::State& state, int program)
{
    const int blockSize = (int) state.range (0);

    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    FillNoise (source);
    juce::MidiBuffer midi;

    const auto runFor = [&] (double seconds)
    {
        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }
    };

    // Programs load once the engine runs with no filter slewing.
    runFor (0.5);
    if (program >= 0)
        processor.setCurrentProgram (program);
    else
        ApplyHeaviestSetting (processor);
    runFor (2.0);

    auto* lowpass = program == heaviestGliding ? processor.params.lpFreq : nullptr;
    bool lowpassUp = false;

    for (auto _ : state)
    {
        // The low-pass knob swings every block, so it glides (and updates every frame) for good.
        if (lowpass != nullptr)
        {
            lowpassUp = ! lowpassUp;
            SetKnob (lowpass, lowpassUp ? 1.0f : 0.0f, processor);
        }
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    processor.setPlayHead (nullptr);
    ReportPerFrame (state, blockSize);
}

/** The base's frame loop with hooks that do nothing: the floor under every other row. */
void FrameLoopAlone (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    halvex::test::BareEffect processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    FillNoise (source);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    ReportPerFrame (state, blockSize);
}

double Minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

void RegisterAll()
{
    HalvexDelayAudioProcessor names;
    std::vector<std::pair<std::string, int>> settings;
    for (int program = 0; program < names.getNumPrograms(); ++program)
        settings.emplace_back (names.getProgramName (program).toStdString(), program);
    settings.emplace_back ("Heaviest setting", heaviestSettled);
    settings.emplace_back ("Heaviest setting, low-pass gliding for good", heaviestGliding);

    for (const auto& [name, program] : settings)
        benchmark::RegisterBenchmark (("processBlock/" + name).c_str(), ProcessBlock, program)
            ->Arg (32)
            ->Arg (512)
            ->Arg (4096)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics ("min", Minimum);

    benchmark::RegisterBenchmark ("processBlock/Frame loop alone (hooks do nothing)", FrameLoopAlone)
        ->Arg (32)
        ->Arg (512)
        ->Arg (4096)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", Minimum);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    RegisterAll();
    return halvex::bench::RunRegisteredBenchmarks (argc, argv);
}
