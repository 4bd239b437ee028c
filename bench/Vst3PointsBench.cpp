// What host automation inside a block costs: "Default" through the built VST3 module with our own
// VST3 host (tools/vst3host), 48 kHz, host blocks of 512 frames of noise after a warm-up of 25 s of
// audio: still; with dry/wet moved by 16 points in every block (each point a new value, heard from
// its own frame: the wrapper plays the block in 16 parts); and with 16 points that repeat the
// value dry/wet has (which need no parts). scripts/bench prints the ratios to the still row.
//
//   build/bench/halvex_vst3_points_bench [--compare-with=OTHER.vst3] [benchmark options]
//
// --compare-with adds the rows for another build's VST3 bundle (one from before a change, say),
// measured side by side with these, interleaved, on a machine whose speed wanders.
#include "BenchmarkMain.h"
#include "NoiseSource.h"

#include <Vst3Host.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int pointsPerBlock = 16;
constexpr double warmUpSeconds = 25.0;

using Points = std::array<halvex::vst3host::Point, pointsPerBlock>;

enum class Automation
{
    none,
    moving,
    repeating
};

/** Dry/wet up from 0.3 in one block and back down in the next, a point every 32 frames. */
std::array<Points, 2> Ramps (Steinberg::Vst::ParamID mix)
{
    std::array<Points, 2> ramps {};
    for (int i = 0; i < pointsPerBlock; ++i)
    {
        const double step = 0.4 * (i + 1) / pointsPerBlock;
        ramps[0][(size_t) i] = { mix, i * blockSize / pointsPerBlock, 0.3 + step };
        ramps[1][(size_t) i] = { mix, i * blockSize / pointsPerBlock, 0.7 - step };
    }
    return ramps;
}

void Default (benchmark::State& state, const std::string& binary, Automation automation)
{
    try
    {
        const halvex::vst3host::Module module (binary);
        halvex::vst3host::Plugin plugin (module, rate, blockSize);
        plugin.SelectProgram (0);
        plugin.Start();
        auto ramps = Ramps (plugin.ParameterId ("Dry/wet"));
        if (automation == Automation::repeating)
            for (auto& ramp : ramps)
                for (auto& point : ramp)
                    point.value = 0.3; // the program's own
        const int numPoints = automation == Automation::none ? 0 : pointsPerBlock;

        juce::AudioBuffer<float> source (2, blockSize), output (2, blockSize);
        halvex::bench::FillNoise (source);
        int block = 0;
        const auto processOne = [&]
        {
            const auto& points = ramps[(size_t) (block++ % 2)];
            plugin.Process (source.getArrayOfReadPointers(), output.getArrayOfWritePointers(), blockSize, points.data(), numPoints);
        };

        for (int done = 0; done < (int) (warmUpSeconds * rate); done += blockSize)
            processOne();

        for (auto _ : state)
        {
            processOne();
            benchmark::ClobberMemory();
        }
    }
    catch (const halvex::vst3host::Vst3HostError& error)
    {
        state.SkipWithError (error.what());
        return;
    }

    using C = benchmark::Counter;
    state.counters["time_per_frame"] = C (blockSize, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["x_realtime"] = C (blockSize / rate, C::kIsIterationInvariantRate);
}

double Minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

/** The rows of one build's module, named after `host`. */
void RegisterRows (const std::string& host, const std::string& binary)
{
    const std::pair<const char*, Automation> rows[] {
        { "/Default", Automation::none },
        { "/Default, dry/wet moved by 16 points", Automation::moving },
        { "/Default, dry/wet repeated by 16 points", Automation::repeating },
    };
    for (const auto& [name, automation] : rows)
        benchmark::RegisterBenchmark ((host + name).c_str(), [binary, automation = automation] (benchmark::State& state)
                                      { Default (state, binary, automation); })
            ->Arg (blockSize)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics ("min", Minimum);
}
} // namespace

int main (int argc, char** argv)
{
    RegisterRows ("own VST3 host", HALVEX_VST3_BINARY);

    // The other bundle's binary lies where this build's lies in its bundle.
    if (const auto bundle = halvex::bench::TakeCompareWith (argc, argv); ! bundle.empty())
    {
        const std::string ours (HALVEX_VST3_BINARY);
        const auto inside = ours.substr (ours.rfind ("/Contents/"));
        RegisterRows ("own VST3 host (" + juce::File (bundle).getParentDirectory().getFileName().toStdString() + ")", bundle + inside);
    }

    return halvex::bench::RunRegisteredBenchmarks (argc, argv);
}
