// processBlock of the bare processor at 48 kHz with a plain transport (120 BPM, 4/4), for every
// factory program and for the heaviest setting, at block sizes 64, 512 and 4096, after a warm-up
// of 25 s of audio; and "Default" and the heaviest setting with a knob turned before every block,
// as the editor turns it; and "Default" with dry/wet moved by 16 points inside every block of 512
// frames, handed over as JUCE's VST3 client hands them (the processor's own part of what
// halvex_vst3_points_bench measures). halvex_hosted_bench measures the same through the built
// bundles.
//
//   build/bench/halvex_engine_bench
//
// Both counters come from the CPU time: "time_per_frame" is the time per frame, and
// "x_realtime" the seconds of audio processed per second (the "/s" it is printed with).
#include "../effect/HalvexDelayAudioProcessor.h"
#include "../tests/BareEffect.h"
#include "BenchRow.h"
#include "BenchmarkMain.h"
#include "HeaviestSetting.h"
#include "NoiseSource.h"
#include "PlainPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>

namespace
{
constexpr double rate = 48000.0;

// The first pass over the two delay rings (about 22 s of audio) touches their memory for the
// first time; the rows measure the engine after that.
constexpr double warmUpSeconds = 25.0;

/** As the editor turns a knob: the value, then a request for an update. */
void SetKnob (juce::AudioParameterFloatTolvane* parameter, float value, HalvexDelayAudioProcessor& processor)
{
    static_cast<juce::AudioProcessorParameter&> (*parameter).setValueNotifyingHost (value);
    processor.controlUpdatePending = true;
}

juce::AudioParameterFloatTolvane* FindKnob (HalvexDelayAudioProcessor& processor, const char* id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* knob = dynamic_cast<juce::AudioParameterFloatTolvane*> (parameter); knob != nullptr && knob->paramID == id)
            return knob;
    return nullptr;
}

void ReportPerFrame (benchmark::State& state, int blockSize)
{
    using C = benchmark::Counter;
    const double frames = (double) blockSize;
    state.counters["time_per_frame"] = C (frames, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["x_realtime"] = C (frames / rate, C::kIsIterationInvariantRate);
}

using halvex::bench::BenchRow;

void ProcessBlock (benchmark::State& state, const BenchRow& row)
{
    const int blockSize = (int) state.range (0);

    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    halvex::bench::FillNoise (source);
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
    if (row.program >= 0)
        processor.setCurrentProgram (row.program);
    else
        for (const auto& [id, value] : halvex::bench::heaviestSetting)
            SetKnob (FindKnob (processor, id), value, processor);
    runFor (warmUpSeconds);

    auto* moved = row.movedId != nullptr ? FindKnob (processor, row.movedId) : nullptr;
    int block = 0;

    for (auto _ : state)
    {
        if (moved != nullptr)
            SetKnob (moved, row.movedValues[++block % 2], processor);
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    processor.setPlayHead (nullptr);
    ReportPerFrame (state, blockSize);
}

/** "Default" with dry/wet up from 0.3 in one block and back down in the next, a point every 32
    frames from the block's second, as JUCE's VST3 client hands over the points after a block's
    first frame. */
void ProcessBlockWithPoints (benchmark::State& state)
{
    constexpr int blockSize = 512, pointsPerBlock = 16;
    halvex::bench::PlainPlayHead playHead;
    HalvexDelayAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto* mix = FindKnob (processor, "mix");
    using Point = juce::VST3ClientExtensions::ParameterPoint;
    std::array<std::array<Point, pointsPerBlock>, 2> ramps {};
    for (int i = 0; i < pointsPerBlock; ++i)
    {
        const float step = 0.4f * (float) (i + 1) / pointsPerBlock;
        const int offset = std::max (1, i * blockSize / pointsPerBlock);
        ramps[0][(size_t) i] = { mix, offset, 0.3f + step };
        ramps[1][(size_t) i] = { mix, offset, 0.7f - step };
    }

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    halvex::bench::FillNoise (source);
    juce::MidiBuffer midi;
    int block = 0;
    const auto processOne = [&]
    {
        const juce::AudioProcessorTolvane::ScopedAudioThread playing;
        processor.getVST3ClientExtensions()->takeParameterPoints (ramps[(size_t) (block++ % 2)]);
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
    };

    for (int done = 0; done < (int) (warmUpSeconds * rate); done += blockSize)
        processOne();

    for (auto _ : state)
    {
        processOne();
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
    halvex::bench::FillNoise (source);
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
    std::vector<BenchRow> rows;
    for (int program = 0; program < names.getNumPrograms(); ++program)
        rows.push_back ({ names.getProgramName (program).toStdString(), program });
    rows.push_back ({ "Heaviest setting", -1 });
    for (const auto& row : halvex::bench::DefaultWithAKnobMoved())
        rows.push_back (row);
    rows.push_back ({ "Heaviest setting, low-pass moved every block", -1, "lp_freq", { 0.0f, 1.0f } });

    for (const auto& row : rows)
        benchmark::RegisterBenchmark (("processBlock/" + row.name).c_str(), [row] (auto& state) { ProcessBlock (state, row); })
            ->Arg (64)
            ->Arg (512)
            ->Arg (4096)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics ("min", Minimum);

    benchmark::RegisterBenchmark ("processBlock/Default, dry/wet moved by 16 points", ProcessBlockWithPoints)
        ->Arg (512)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", Minimum);

    benchmark::RegisterBenchmark ("processBlock/Frame loop alone (hooks do nothing)", FrameLoopAlone)
        ->Arg (64)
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
