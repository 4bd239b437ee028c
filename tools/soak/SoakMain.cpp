// halvex-soak: runs the plug-in for a long time through its bundle, offline at 48 kHz, as a
// DAW's engine would over a long session: the factory programs in turn, every parameter
// automated at random, the state saved and restored. It reports memory over time and whether
// the output stayed finite, and fails if it did not or if memory kept growing.
#include "HostError.h"
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

struct Options
{
    double minutes = 10.0;
    double reportSeconds = 60.0;
    juce::File bundle { HALVEX_DEFAULT_BUNDLE };
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double secondsPerProgram = 4.0;

// Memory that grows by more than this after the first report is taken for a leak: the first
// minute has seen every program, every code path and every allocation a session needs.
constexpr double allowedGrowthMiB = 2.0;

std::optional<Options> ParseOptions (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return std::nullopt;

        const auto& value = args[i + 1];
        if (args[i] == "--minutes" && value.containsOnly ("0123456789.") && value.getDoubleValue() > 0.0)
            options.minutes = value.getDoubleValue();
        else if (args[i] == "--report-every" && value.containsOnly ("0123456789.") && value.getDoubleValue() > 0.0)
            options.reportSeconds = value.getDoubleValue();
        else if (args[i] == "--plugin")
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return std::nullopt;
    }
    return options;
}

/** A line of /proc/self/status in MiB ("VmHWM" the peak resident size, "VmRSS" the current one):
    one source for both, so that the peak is never below what is resident now. */
double StatusMiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0 && line.size() > std::strlen (field) && line[std::strlen (field)] == ':')
            return std::strtod (line.c_str() + std::strlen (field) + 1, nullptr) / 1024.0; // kB
    return 0.0;
}

double PeakMemoryMiB() { return StatusMiB ("VmHWM"); }
double CurrentMemoryMiB() { return StatusMiB ("VmRSS"); }

/** What goes in: noise, a tone or silence, a new choice every few blocks, at any level up to
    full scale, and now and then far above it. */
class SoakInput
{
public:
    void Fill (juce::AudioBuffer<float>& block)
    {
        if (blocksLeft-- <= 0)
            Choose();

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float sample = kind == 0 ? level * (2.0f * unit (random) - 1.0f)
                               : kind == 1 ? level * std::sin (phase += phaseStep)
                                           : 0.0f;
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                block.setSample (channel, i, sample);
        }
    }

private:
    void Choose()
    {
        blocksLeft = std::uniform_int_distribution<int> (1, 200) (random);
        kind = std::uniform_int_distribution<int> (0, 2) (random);
        level = unit (random) < 0.02f ? 30.0f : unit (random);
        phaseStep = 6.2831853f * (40.0f + 8000.0f * unit (random) * unit (random)) / (float) sampleRate;
    }

    std::minstd_rand random { 1 };
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
    int blocksLeft = 0, kind = 0;
    float level = 0.0f, phase = 0.0f, phaseStep = 0.0f;
};

struct Totals
{
    juce::int64 frames = 0;
    juce::int64 nonFiniteSamples = 0;
    float peakOutput = 0.0f;
    int programsLoaded = 0;
    juce::int64 automatedBlocks = 0;
    int stateRoundTrips = 0;
};

void CheckOutput (const juce::AudioBuffer<float>& block, Totals& totals)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float sample = block.getSample (channel, i);
            if (! std::isfinite (sample))
                ++totals.nonFiniteSamples;
            else
                totals.peakOutput = std::max (totals.peakOutput, std::abs (sample));
        }
    }
}

/** One program's turn: load it, run it with every parameter of the plug-in moved at random in
    stretches of blocks, then save the state and restore it. */
void RunOneProgram (halvex::host::HostedPlugin& plugin, int program, SoakInput& input, std::minstd_rand& random,
                    juce::AudioBuffer<float>& block, Totals& totals)
{
    plugin.SelectProgram (program);
    ++totals.programsLoaded;

    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto& parameters = plugin.Instance().getParameters();
    const int numBlocks = juce::roundToInt (secondsPerProgram * sampleRate / blockSize);
    bool automating = false;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b % 50 == 0)
            automating = unit (random) < 0.6f;

        if (automating)
        {
            for (int i = 0; i < parameters.size(); ++i)
                if (plugin.PluginParameterId (i).isNotEmpty())
                    plugin.SetParameter (*parameters[i], unit (random));
            ++totals.automatedBlocks;
        }

        input.Fill (block);
        plugin.Process (block);
        CheckOutput (block, totals);
        totals.frames += block.getNumSamples();
    }

    plugin.LoadState (plugin.SaveState());
    ++totals.stateRoundTrips;
}

juce::String Duration (double seconds)
{
    const auto whole = (juce::int64) seconds;
    return juce::String::formatted ("%d:%02d:%02d", (int) (whole / 3600), (int) (whole / 60 % 60), (int) (whole % 60));
}

int Soak (const Options& options)
{
    halvex::host::HostedPlugin plugin (options.bundle, { sampleRate, blockSize, 2 });
    plugin.Transport().SetTempo (halvex::host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    plugin.Transport().Start();

    std::cout << "soak: " << plugin.Description().name << " (" << plugin.Description().pluginFormatName << ") at "
              << (int) sampleRate << " Hz in blocks of " << blockSize << ", for " << options.minutes << " minutes\n"
              << "  elapsed   audio       programs  automated blocks  peak memory MiB  memory now MiB  output\n";

    const int numPrograms = plugin.ProgramNames().size();
    juce::AudioBuffer<float> block (2, blockSize);
    SoakInput input;
    std::minstd_rand random (2);
    Totals totals;

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double> (options.minutes * 60.0);
    auto nextReport = start + std::chrono::duration<double> (options.reportSeconds);
    std::optional<double> firstPeak;
    juce::int64 framesAtLastReport = -1;

    const auto report = [&]
    {
        framesAtLastReport = totals.frames;
        const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        const double peak = PeakMemoryMiB();
        std::printf ("  %s   %s   %8d  %16lld  %15.1f  %14.1f  %s\n", Duration (elapsed).toRawUTF8(),
                     Duration ((double) totals.frames / sampleRate).toRawUTF8(), totals.programsLoaded,
                     (long long) totals.automatedBlocks, peak, CurrentMemoryMiB(),
                     totals.nonFiniteSamples == 0 ? "finite" : "NOT FINITE");
        std::fflush (stdout);
        if (! firstPeak.has_value())
            firstPeak = peak;
    };

    for (int program = 0; Clock::now() < end; program = (program + 1) % numPrograms)
    {
        RunOneProgram (plugin, program, input, random, block, totals);
        if (Clock::now() >= nextReport)
        {
            report();
            nextReport += std::chrono::duration<double> (options.reportSeconds);
        }
    }
    if (totals.frames != framesAtLastReport)
        report();

    const double minutes = std::chrono::duration<double> (Clock::now() - start).count() / 60.0;
    const double growth = PeakMemoryMiB() - *firstPeak;
    std::printf ("soak: %.1f minutes, %s of audio, %d programs loaded, %lld blocks automated, %d state round trips; "
                 "peak memory %.1f MiB (%+.1f MiB since the first report); loudest output %.1f; output %s\n",
                 minutes, Duration ((double) totals.frames / sampleRate).toRawUTF8(), totals.programsLoaded,
                 (long long) totals.automatedBlocks, totals.stateRoundTrips, PeakMemoryMiB(), growth,
                 (double) totals.peakOutput,
                 totals.nonFiniteSamples == 0 ? "finite throughout"
                                              : (juce::String (totals.nonFiniteSamples) + " samples not finite").toRawUTF8());

    if (totals.nonFiniteSamples != 0)
        return 1;
    if (growth > allowedGrowthMiB)
    {
        std::printf ("soak: memory grew by %.1f MiB after the first report\n", growth);
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce; // plug-in hosting runs on the message thread

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = ParseOptions (args);
    if (! options.has_value())
    {
        std::cerr << "usage: halvex-soak [--minutes M] [--report-every SECONDS] [--plugin BUNDLE]\n";
        return 2;
    }

    try
    {
        return Soak (*options);
    }
    catch (const halvex::host::HostError& e)
    {
        std::cerr << "halvex-soak: " << e.what() << "\n";
        return 1;
    }
}
