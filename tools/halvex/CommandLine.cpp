/*
 * Turns the argument list into Options: the first argument picks the command, each later "--"
 * argument is looked up in optionRules and checked against that command's bit, its value is
 * range-checked and stored, and the remaining arguments are handed to TakePositionals once all
 * options are read. Any mistake throws UsageError through Fail, so a caller sees either a complete
 * Options or an exception. "--help", "-h" or "help" first, or "--help"/"-h" anywhere after the
 * command, yields a default Options instead.
 */
#include "CommandLine.h"

#include <charconv>
#include <cmath>

namespace halvex::cli
{
namespace
{
using Command = Options::Command;

// One bit per command so that an OptionRule's commands field is a mask, tested with a single AND.
constexpr unsigned infoCommand = 1u << 0;
constexpr unsigned renderCommand = 1u << 1;
constexpr unsigned plotCommand = 1u << 2;

struct OptionRule
{
    // The full spelling with its leading dashes, compared with the text before any '='.
    const char* name;
    // Whether the option needs a value, either after '=' or as the next argument; a flag given
    // "=..." is rejected.
    bool takesValue;
    unsigned commands;
};

// Which command takes which option.
constexpr OptionRule optionRules[] = {
    { "--plugin",       true,  infoCommand | renderCommand | plotCommand },
    { "--program",      true,  renderCommand | plotCommand },
    { "--set",          true,  renderCommand | plotCommand },
    { "--state",        true,  renderCommand | plotCommand },
    { "--save-state",   true,  renderCommand | plotCommand },
    { "--bpm",          true,  renderCommand | plotCommand },
    { "--numerator",    true,  renderCommand | plotCommand },
    { "--no-transport", false, renderCommand | plotCommand },
    { "--rate",         true,  renderCommand | plotCommand },
    { "--block",        true,  renderCommand | plotCommand },
    { "--seconds",      true,  renderCommand | plotCommand },
    { "--bypass",       false, renderCommand },
    { "--quiet",        false, renderCommand },
};

[[noreturn]] void Fail (const juce::String& message)
{
    throw UsageError (message.toStdString());
}

// Help maps to 0, so a mask test against it would fail for every rule; ParseCommandLine only tests
// after setting info, render or plot.
unsigned BitOf (Command command)
{
    switch (command)
    {
        case Command::info:   return infoCommand;
        case Command::render: return renderCommand;
        case Command::plot:   return plotCommand;
        case Command::help:   break;
    }

    return 0;
}

const char* NameOf (Command command)
{
    switch (command)
    {
        case Command::info:   return "info";
        case Command::render: return "render";
        case Command::plot:   return "plot";
        case Command::help:   break;
    }

    return "help";
}

// std::from_chars must consume the whole string, so "1.5x", " 1.5" and "+1" all fail, and an
// out-of-range literal such as "1e999" fails with an error code; "inf" and "nan" parse but are
// rejected by isfinite. Bounds are inclusive.
double ParseNumber (const juce::String& option, const juce::String& text, double lowest, double highest)
{
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);

    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (value))
        Fail (option + " needs a number, not '" + text + "'");

    if (value < lowest || value > highest)
        Fail (option + " must lie between " + juce::String (lowest) + " and " + juce::String (highest)
              + ", not " + text);

    return value;
}

// The range is checked on the double first, so "2.5" passes the range and then fails the floor
// test, while "1e1" is accepted as 10; after the range check the cast cannot overflow.
int ParseWhole (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto value = ParseNumber (option, text, lowest, highest);

    if (! juce::exactlyEqual (value, std::floor (value)))
        Fail (option + " needs a whole number, not " + text);

    return (int) value;
}

// For "mix = 0.25" the id is "mix" and the value 0.25, both trimmed; the '=' check is needed
// because upToFirstOccurrenceOf returns the whole text when there is no '='.
ParameterSetting ParseSetting (const juce::String& text)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();

    if (! text.containsChar ('=') || id.isEmpty())
        Fail ("--set needs ID=VALUE, not '" + text + "'");

    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    // The 0 to 1 range is checked in double precision before narrowing to float, and errors are
    // prefixed "--set ID" so the user sees which setting was wrong.
    return { id, (float) ParseNumber ("--set " + id, value, 0.0, 1.0) };
}

juce::File ParseFile (const juce::String& text)
{
    if (text.isEmpty())
        Fail ("an empty file name");

    // Relative names are resolved against the current working directory at parse time.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

void CheckExtension (const juce::File& file, const juce::StringArray& extensions, const juce::String& what)
{
    for (const auto& extension : extensions)
        if (file.hasFileExtension (extension))
            return;

    Fail (file.getFileName() + " is not " + what);
}

// Guards text values such as "--program=", which would otherwise pass as an empty program name.
juce::String NonEmpty (const juce::String& option, const juce::String& value)
{
    if (value.isEmpty())
        Fail (option + " needs a value");

    return value;
}

// Names reaching here have already matched optionRules, so the final assertion only fires if the
// table and this chain disagree. A repeated option overwrites the earlier value, except --set,
// which accumulates in order.
void ApplyOption (Options& options, const juce::String& name, const juce::String& value)
{
    if (name == "--plugin")            options.plugin = ParseFile (value);
    else if (name == "--program")      options.program = NonEmpty (name, value);
    else if (name == "--set")          options.settings.push_back (ParseSetting (value));
    else if (name == "--state")        options.state = ParseFile (value);
    else if (name == "--save-state")   options.saveState = ParseFile (value);
    else if (name == "--bpm")          options.bpm = ParseNumber (name, value, 1.0, 999.0);
    else if (name == "--numerator")    options.numerator = ParseWhole (name, value, 1, 32);
    else if (name == "--no-transport") options.transport = false;
    else if (name == "--rate")         options.sampleRate = ParseNumber (name, value, 8000.0, 768000.0);
    else if (name == "--block")        options.blockSize = ParseWhole (name, value, 1, 65536);
    else if (name == "--seconds")      options.seconds = ParseNumber (name, value, 0.0, 3600.0);
    else if (name == "--bypass")       options.bypass = true;
    else if (name == "--quiet")        options.quiet = true;
    else jassertfalse;
}

// Runs after every option is parsed, so checks that combine options with positionals do not depend
// on argument order.
void TakePositionals (Options& options, const juce::StringArray& positionals)
{
    const auto count = positionals.size();

    switch (options.command)
    {
        case Command::info:
            if (count > 1)
                Fail ("info takes at most one bundle");
            if (count == 1 && options.plugin.has_value())
                Fail ("give the bundle either as an argument or with --plugin");
            if (count == 1)
                options.plugin = ParseFile (positionals[0]);
            break;

        // With one positional it is OUT and input stays unset; with two, "render in.wav out.flac"
        // gives input in.wav and output out.flac.
        case Command::render:
            if (count < 1 || count > 2)
                Fail ("render needs [IN] OUT");
            if (count == 2)
                options.input = ParseFile (positionals[0]);
            options.output = ParseFile (positionals[count - 1]);
            CheckExtension (options.output, { ".wav", ".aif", ".aiff", ".flac" }, "a .wav, .aif, .aiff or .flac file");
            break;

        case Command::plot:
            if (count != 1)
                Fail ("plot needs one OUT.png");
            options.output = ParseFile (positionals[0]);
            CheckExtension (options.output, { ".png" }, "a .png file");
            // Narrows the general 0 to 3600 range of --seconds: 0 passes ApplyOption but fails
            // here, as does 90.
            if (options.seconds.has_value() && (*options.seconds <= 0.0 || *options.seconds > 60.0))
                Fail ("plot --seconds must lie above 0 and at most 60");
            break;

        case Command::help:
            break;
    }
}
} // namespace

Options ParseCommandLine (const juce::StringArray& arguments)
{
    Options options;

    if (arguments.isEmpty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")
        return options;

    if (arguments[0] == "info")        options.command = Command::info;
    else if (arguments[0] == "render") options.command = Command::render;
    else if (arguments[0] == "plot")   options.command = Command::plot;
    else Fail ("unknown command '" + arguments[0] + "'");

    juce::StringArray positionals;

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Discards everything parsed so far, so help wins wherever it appears.
        if (argument == "--help" || argument == "-h")
            return Options {};

        // Arguments with a single dash, such as "-x", or a lone "-", become positionals and are
        // judged by TakePositionals.
        if (! argument.startsWith ("--"))
        {
            positionals.add (argument);
            continue;
        }

        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const auto* rule = std::find_if (std::begin (optionRules), std::end (optionRules),
                                         [&] (const OptionRule& s) { return name == s.name; });

        if (rule == std::end (optionRules))
            Fail ("unknown option " + name);

        // Rejecting an option that does not apply happens before its value is read or parsed, so
        // "--bypass" under plot fails with this message.
        if ((rule->commands & BitOf (options.command)) == 0)
            Fail (name + " does not apply to " + NameOf (options.command));

        juce::String value;

        // "--bpm=140" takes its value inline; "--bpm" alone takes the next argument.
        if (argument.containsChar ('='))
        {
            if (! rule->takesValue)
                Fail (name + " takes no value");
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (rule->takesValue)
        {
            // The next argument is taken as the value even if it starts with "--", so "--program
            // --quiet" selects a program named "--quiet".
            if (++i >= arguments.size())
                Fail (name + " needs a value");
            value = arguments[i];
        }

        ApplyOption (options, name, value);
    }

    TakePositionals (options, positionals);
    return options;
}

// The text is fixed; its ranges, defaults and extensions are not derived from optionRules,
// ApplyOption or TakePositionals and must be kept in step with them by hand.
juce::String HelpText()
{
    return R"(halvex: runs the TolVANE Halvex Delay plug-in from its VST3 or LV2 bundle, as a DAW
loads it, to render audio files, show what the plug-in presents to a host, and plot echoes.

Usage: halvex info [BUNDLE]
  or:  halvex render [IN] OUT [options]
  or:  halvex plot OUT.png [options]
  or:  halvex --help

Commands:
  info    the plug-in's description; its parameters (index, id, name, default, text at
          default, current text); its programs
  render  runs IN (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo) through the plug-in into
          OUT: .wav as 32-bit float, .aif/.aiff or .flac as 24-bit. Without IN it renders
          the built-in demo loop: four bars of drums and a plucked tone at --bpm, stereo
  plot    draws what the setting does to a short impulse on both channels: the level of
          each channel against time in milliseconds and in beats, captioned with the
          program and the parameter texts

Options of render and plot:
  --plugin BUNDLE    a .vst3 or .lv2 bundle (info also takes it as BUNDLE); by default the
                     VST3 bundle installed with halvex (in ../lib/vst3 or beside it), else
                     the one this build produced
  --program NAME|N   selects a factory program by name or index through the host's program
                     list, and checks that the plug-in took it
  --set ID=VALUE     sets a parameter to a normalised VALUE from 0 to 1; IDs as info lists
                     them; repeatable
  --state FILE       loads the plug-in's own state bytes (as --save-state writes them)
  --save-state FILE  saves the plug-in's own state bytes after the run
  --bpm BPM          the transport's tempo (default 120); also the demo loop's tempo
  --numerator N      beats per bar of the transport and the demo loop (default 4)
  --no-transport     the play head reports the time only: no tempo, no time signature
  --rate HZ          sample rate (default: IN's own rate; 48000 for the demo and plots)
  --block N          block size, 1 to 65536 (default 512)
  --seconds S        render: tail after the input ends (default 3);
                     plot: length of the plot (default 4)
  --bypass           render: bypasses the plug-in through the host's bypass
  --quiet            render: no progress and no summary

What happens, in order: the plug-in is loaded and prepared at the rate and block size;
--state is loaded; --program is selected (after half a second of silence when a state was
loaded, since a plug-in takes a request right after a restore for the host's own echo);
--set values are applied; the engine runs on half a second of silence, so that it has taken
them in and finished any filter glide; the transport starts and the audio is processed.
Output files appear complete or not at all.

Exit status: 0 done; 1 failed (a file, the plug-in, a program or a parameter); 2 the
command line is wrong.
)";
}

} // namespace halvex::cli
