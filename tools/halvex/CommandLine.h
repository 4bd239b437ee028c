#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace halvex::cli
{

/** A command line that cannot be run as written; exit status 2. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

/** Everything the command line asks for, checked for form but not yet against the plug-in. */
struct Options
{
    enum class Command { help, info, render, plot };

    Command command = Command::help;
    std::optional<juce::File> input;   // render: the file to process; none for the demo loop
    juce::File output;                 // render: audio file; plot: PNG image
    std::optional<juce::File> plugin;  // the bundle; none for the installed or built one

    std::optional<juce::String> program;
    std::vector<ParameterSetting> settings;
    std::optional<juce::File> state;
    std::optional<juce::File> saveState;

    double bpm = 120.0;
    int numerator = 4;
    bool transport = true;
    std::optional<double> sampleRate;
    int blockSize = 512;
    std::optional<double> seconds;
    bool bypass = false;
    bool quiet = false;
};

/** Reads the arguments after the program name; throws UsageError. */
Options ParseCommandLine (const juce::StringArray& arguments);

juce::String HelpText();

} // namespace halvex::cli
