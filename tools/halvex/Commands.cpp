/*
 * Carries out a parsed command line. Run parses the arguments and sends them to the info, render
 * or plot command. It turns each std::exception into one line on err, with status 2 for a
 * UsageError and 1 for anything else. Render and plot follow the same path. They check that the
 * output folders exist, then open the hosted plug-in at the chosen rate and channel count with the
 * play head's tempo set. ApplySettings then applies the state, the program and the --set values,
 * and the transport starts before the audio is processed. The result is written through
 * WriteFileAtomically, and the state is saved last if asked. Info opens the plug-in with default
 * playback settings and only prints.
 */
#include "Commands.h"

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoLoop.h"
#include "EchoPlot.h"
#include "HostedPlugin.h"
#include "PluginState.h"

#include <chrono>
#include <unistd.h>

namespace halvex::cli
{
namespace
{
using host::HostedPlugin;
using host::HostError;

// The rate used when options.sampleRate is not given, for the demo loop in render and for every
// plot.
constexpr double demoSampleRate = 48000.0;
// Silence appended after the input so that echoes can ring out past its last sample; at 48000 Hz
// these 3 s are 144000 samples.
constexpr double defaultTailSeconds = 3.0;
// The whole length of the impulse response the plot renders when options.seconds is not given;
// unlike the render tail, nothing comes before it.
constexpr double defaultPlotSeconds = 4.0;
// The upper bound on characters asked of the plug-in for each parameter name and value text.
constexpr int maxTextLength = 1024;

// Installed, the VST3 bundle sits where the package (../lib/vst3) or the archive (the same
// folder) put it beside halvex; in the build tree it is the one this build produced.
juce::File BundleOf (const Options& options)
{
    // An explicit plug-in path is returned without any check; the three candidates below are tried
    // only when none is given.
    if (options.plugin.has_value())
        return *options.plugin;

    // HALVEX_DEFAULT_BUNDLE is a build-time path, and its file name is also the bundle name
    // searched for beside the executable.
    const juce::File built (HALVEX_DEFAULT_BUNDLE);
    // /proc/self/exe links to the running executable on Linux, so the search starts from halvex's
    // own folder and not from the working directory.
    const auto folder = juce::File ("/proc/self/exe").getLinkedTarget().getParentDirectory();

    // The candidates are tried in order: the package layout, then the archive layout, then the
    // build tree. The first that is a directory wins.
    for (const auto& bundle : { folder.getChildFile ("../lib/vst3").getChildFile (built.getFileName()),
                                folder.getChildFile (built.getFileName()),
                                built })
        if (bundle.isDirectory())
            return bundle;

    // Reached only when none of the three candidates is a directory.
    throw HostError ("no plug-in bundle beside halvex nor this build's (" + built.getFullPathName().toStdString()
                     + "): give --plugin");
}

// Checks only that the parent folder exists. This runs before the plug-in is loaded or anything is
// rendered, so a mistyped output folder fails at once.
void CheckWritable (const juce::File& file)
{
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": no such folder");
}

// Creates the host at the given rate and channel count. With transport on, the play head gets the
// bpm and numerator over a quarter-note denominator; with it off, the play head gets no tempo at
// all.
std::unique_ptr<HostedPlugin> OpenPlugin (const Options& options, double sampleRate, int numChannels)
{
    auto plugin = std::make_unique<HostedPlugin> (BundleOf (options),
                                                  host::PlaybackSettings { sampleRate, options.blockSize, numChannels });

    if (options.transport)
        plugin->Transport().SetTempo (host::TransportPlayHead::Tempo { options.bpm, options.numerator, 4 });
    else
        plugin->Transport().SetTempo (std::nullopt);

    return plugin;
}

//==============================================================================
juce::String ProgramList (HostedPlugin& plugin)
{
    juce::StringArray entries;
    const auto names = plugin.ProgramNames();

    for (int i = 0; i < names.size(); ++i)
        entries.add (juce::String (i) + " \"" + names[i] + "\"");

    return entries.joinIntoString (", ");
}

// Tries an exact name first, then a name ignoring case, then a decimal index in range. A program
// literally named "3" therefore wins over index 3. With programs "Tape" and "Dub", the request
// "dub" gives 1, "1" gives 1 and "2" throws.
int ResolveProgram (HostedPlugin& plugin, const juce::String& wanted)
{
    const auto names = plugin.ProgramNames();

    if (const auto exact = names.indexOf (wanted); exact >= 0)
        return exact;

    if (const auto caseless = names.indexOf (wanted, true); caseless >= 0)
        return caseless;

    // containsOnly rejects signs, spaces and decimals, and isPositiveAndBelow accepts only 0 up to
    // the count minus one.
    if (wanted.containsOnly ("0123456789") && juce::isPositiveAndBelow (wanted.getIntValue(), names.size()))
        return wanted.getIntValue();

    throw HostError ("unknown program '" + wanted.toStdString() + "'; the programs are " + ProgramList (plugin).toStdString());
}

// Lists the host-side ID of each parameter, for the unknown-parameter message.
juce::String ParameterIdList (HostedPlugin& plugin)
{
    juce::StringArray ids;

    for (int i = 0; i < plugin.Instance().getParameters().size(); ++i)
        ids.add (plugin.ParameterId (i));

    return ids.joinIntoString (", ");
}

// Loads a state file and rejects it unless ReadSettingsDocument parses it. This happens before the
// plug-in is touched, and the error names the file.
juce::MemoryBlock ReadStateFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("no such file: " + file.getFullPathName().toStdString());

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        throw HostError ("cannot read " + file.getFullPathName().toStdString());

    if (host::ReadSettingsDocument (bytes) == nullptr)
        throw HostError (file.getFullPathName().toStdString() + " is not a saved plug-in state");

    return bytes;
}

/** The state, the program and the parameter values, in the order a DAW's user would apply
    them, then half a second of silence, so that the engine has taken them in and finished
    any filter glide before the first frame of the input. `--set` values go in with the
    settings they change: the plug-in reads host changes only at its next control update,
    which loading a state or a program asks for.
*/
juce::String ApplySettings (HostedPlugin& plugin, const Options& options)
{
    // Every --set ID is resolved before anything is applied, so an unknown ID throws while the
    // plug-in is still untouched.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> settings;

    for (const auto& setting : options.settings)
    {
        auto* parameter = plugin.FindParameter (setting.id);

        if (parameter == nullptr)
            throw HostError ("unknown parameter '" + setting.id.toStdString() + "'; the IDs are "
                             + ParameterIdList (plugin).toStdString());

        settings.emplace_back (parameter, setting.value);
    }

    // The program name is resolved and the state file is read up front as well, so a bad name or
    // file also fails before any change is made.
    const auto program = options.program.has_value() ? std::optional<int> (ResolveProgram (plugin, *options.program))
                                                     : std::nullopt;
    const auto state = options.state.has_value() ? std::optional<juce::MemoryBlock> (ReadStateFile (*options.state))
                                                 : std::nullopt;

    // Deferred until after the state and the program, so the --set values are applied last and are
    // what the engine keeps.
    const auto applySettings = [&]
    {
        for (const auto& [parameter, value] : settings)
            plugin.SetParameter (*parameter, value);
    };

    if (state.has_value())
        plugin.LoadState (*state);

    // A program request right after a restore is taken for the host's own echo and ignored,
    // so the restored state plays first, as it would in a DAW before its user picks a program.
    if (program.has_value())
    {
        if (state.has_value())
            plugin.Settle();

        plugin.SelectProgram (*program);
    }

    applySettings();
    plugin.Settle();

    // The returned description names the chosen program first, else the state file, else the
    // defaults; the plot uses it in its title.
    if (program.has_value())
        return "program \"" + plugin.ProgramNames()[*program] + "\"";
    if (state.has_value())
        return "state " + options.state->getFileName();
    return "default settings";
}

// Captures the state after processing and hands WriteFileAtomically a writer that fills the
// temporary file it is given.
void SaveStateIfAsked (HostedPlugin& plugin, const Options& options, std::ostream& out)
{
    if (! options.saveState.has_value())
        return;

    const auto bytes = plugin.SaveState();
    WriteFileAtomically (*options.saveState, [&] (const juce::File& temporary)
    {
        auto stream = OpenForWriting (temporary, *options.saveState);
        stream->write (bytes.getData(), bytes.getSize());
        stream->flush();

        // The status is checked after flush, so a write that failed part way throws a HostError
        // naming the target file.
        if (stream->getStatus().failed())
            throw HostError ("cannot write " + options.saveState->getFullPathName().toStdString());
    });

    if (! options.quiet)
        out << "wrote " << options.saveState->getFullPathName() << "\n";
}

//==============================================================================
/** Shows how far a render has got once it has taken longer than a few seconds. */
class Progress
{
public:
    Progress (std::ostream& errIn, bool enabled) : err (errIn), on (enabled) {}

    // On a terminal, the last line rewritten with \r is ended, so later output starts on a line of
    // its own.
    ~Progress()
    {
        if (shown && terminal)
            err << "\n";
    }

    // Silent for the first 3 seconds, then at most one report every 500 ms. When stderr is not a
    // terminal, a new line is printed only when the tens digit changes: after 37 % nothing follows
    // until 40 %.
    void Update (juce::int64 done, juce::int64 total)
    {
        const auto now = Clock::now();

        if (! on || now - start < std::chrono::seconds (3) || now - lastShown < std::chrono::milliseconds (500))
            return;

        // The arithmetic is done in 64 bits, and jmax keeps an empty total from dividing by zero.
        const auto percent = (int) (100 * done / juce::jmax ((juce::int64) 1, total));

        if (! terminal && shown && percent / 10 == lastPercent / 10)
            return;

        err << (terminal ? "\r" : "") << "rendering: " << percent << " %" << (terminal ? "" : "\n") << std::flush;
        shown = true;
        lastShown = now;
        lastPercent = percent;
    }

private:
    using Clock = std::chrono::steady_clock;

    std::ostream& err;
    const bool on;
    // Decided once per render: a terminal gets one line rewritten in place, while a pipe or a file
    // gets separate lines.
    const bool terminal = isatty (STDERR_FILENO) != 0;
    const Clock::time_point start = Clock::now();
    // Starts at start, so the 500 ms rule never holds back the first report; the 3 s rule delays
    // it already.
    Clock::time_point lastShown = start;
    bool shown = false;
    int lastPercent = 0;
};

void ProcessWithProgress (HostedPlugin& plugin, juce::AudioBuffer<float>& audio, bool bypassed, Progress& progress)
{
    // Whole blocks per step, so the plug-in sees the same blocks as without the progress.
    const auto blockSize = plugin.Settings().blockSize;
    // Each step is about one second of whole blocks. At 48000 Hz with 512-sample blocks, 48000 /
    // 512 rounds to 94, so each step is 48128 samples.
    const auto step = blockSize * juce::jmax (1, juce::roundToInt (plugin.Settings().sampleRate / blockSize));

    for (int start = 0; start < audio.getNumSamples(); start += step)
    {
        const auto length = juce::jmin (step, audio.getNumSamples() - start);
        // This AudioBuffer refers to the channel data in place from start, so the plug-in writes
        // straight into audio without copying.
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin.Process (part, bypassed);
        progress.Update (start + length, audio.getNumSamples());
    }
}

//==============================================================================
int RunInfo (const Options& options, std::ostream& out)
{
    // Nothing is processed here, so default PlaybackSettings suffice; the plug-in is opened only
    // to read its description, parameters and programs.
    HostedPlugin plugin (BundleOf (options), host::PlaybackSettings {});
    auto& instance = plugin.Instance();
    const auto& description = plugin.Description();

    // trim removes the stray space when the version is empty.
    out << (description.name + " " + description.version).trim() << " by " << description.manufacturerName
        << " (" << description.pluginFormatName << ", " << description.category << ")\n"
        << "bundle: " << BundleOf (options).getFullPathName() << "\n"
        << "identifier: " << description.createIdentifierString() << "\n"
        << "audio: " << instance.getTotalNumInputChannels() << " in, " << instance.getTotalNumOutputChannels()
        << " out; MIDI " << (instance.acceptsMidi() ? "in" : "no input") << ", " << (instance.producesMidi() ? "out" : "no output")
        << "; latency " << instance.getLatencySamples() << " samples\n\n";

    out << "parameters:\n";
    out << "  index  " << juce::String ("id").paddedRight (' ', 22) << juce::String ("name").paddedRight (' ', 18)
        << juce::String ("default").paddedRight (' ', 10) << juce::String ("text at default").paddedRight (' ', 18)
        << "current text\n";

    const auto& parameters = instance.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = *parameters[i];
        // paddedRight only pads, so an ID or name longer than its column pushes the rest of the
        // row out of line instead of being cut.
        out << "  " << juce::String (i).paddedRight (' ', 7)
            << plugin.ParameterId (i).paddedRight (' ', 21) << " "
            << parameter.getName (maxTextLength).paddedRight (' ', 17) << " "
            << juce::String (parameter.getDefaultValue(), 6).paddedRight (' ', 10)
            << ("\"" + parameter.getText (parameter.getDefaultValue(), maxTextLength) + "\"").paddedRight (' ', 18)
            << "\"" << parameter.getText (plugin.CurrentValue (i), maxTextLength) << "\"\n";
    }

    out << "\nprograms:\n";
    const auto names = plugin.ProgramNames();

    for (int i = 0; i < names.size(); ++i)
        out << "  " << juce::String (i).paddedRight (' ', 4) << names[i] << "\n";

    return 0;
}

int RunRender (const Options& options, std::ostream& out, std::ostream& err)
{
    // Both output paths are checked before the input is read or the plug-in is opened, so a bad
    // folder fails before any slow work.
    CheckWritable (options.output);

    if (options.saveState.has_value())
        CheckWritable (*options.saveState);

    AudioClip clip;

    if (options.input.has_value())
    {
        clip = ReadAudioFile (*options.input);

        // A given rate must match the file's own, because nothing is resampled; approximatelyEqual
        // tolerates floating-point noise in the comparison.
        if (options.sampleRate.has_value() && ! juce::approximatelyEqual (*options.sampleRate, clip.sampleRate))
            throw HostError (options.input->getFullPathName().toStdString() + " is at " + std::to_string ((int) clip.sampleRate)
                             + " Hz and halvex does not resample: leave out --rate");
    }
    else
    {
        // Without an input, a stereo demo loop is built at the given rate or 48000 Hz, using the
        // bpm and numerator the transport also gets.
        clip.sampleRate = options.sampleRate.value_or (demoSampleRate);
        clip.samples = MakeDemoLoop (clip.sampleRate, options.bpm, options.numerator, 2);
    }

    // The tail in samples: the default 3 s at 44100 Hz is 132300 samples, appended as silence
    // after the clip.
    const auto tail = juce::roundToInt (options.seconds.value_or (defaultTailSeconds) * clip.sampleRate);
    const auto numChannels = clip.samples.getNumChannels();

    // AudioBuffer sizes are int, so the sum is formed in 64 bits and checked before the buffer is
    // allocated.
    if ((juce::int64) clip.samples.getNumSamples() + tail > std::numeric_limits<int>::max())
        throw HostError ("the render would be too long");

    auto plugin = OpenPlugin (options, clip.sampleRate, numChannels);
    ApplySettings (*plugin, options);

    // Holds the clip followed by tail samples of silence. The clear is needed because the copy
    // below fills only the first part.
    juce::AudioBuffer<float> audio (numChannels, clip.samples.getNumSamples() + tail);
    audio.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        audio.copyFrom (channel, 0, clip.samples, channel, 0, clip.samples.getNumSamples());

    // The transport starts only after ApplySettings has settled, just before the first frame of
    // the input is processed.
    plugin->Transport().Start();

    {
        // Scoped so that the Progress destructor ends its terminal line before the message about
        // the written file.
        Progress progress (err, ! options.quiet);
        ProcessWithProgress (*plugin, audio, options.bypass, progress);
    }

    WriteAudioFile (options.output, audio, clip.sampleRate);

    if (! options.quiet)
        out << "wrote " << options.output.getFullPathName() << " (" << juce::String (audio.getNumSamples() / clip.sampleRate, 2)
            << " s, " << clip.sampleRate << " Hz, " << (numChannels == 1 ? "mono" : "stereo") << ")\n";

    // Saved after the render, so the file holds the plug-in's state as it stands at the end of
    // processing.
    SaveStateIfAsked (*plugin, options, out);
    return 0;
}

int RunPlot (const Options& options, std::ostream& out)
{
    CheckWritable (options.output);

    if (options.saveState.has_value())
        CheckWritable (*options.saveState);

    // The plot always runs in stereo, at the given rate or 48000 Hz.
    const auto sampleRate = options.sampleRate.value_or (demoSampleRate);
    auto plugin = OpenPlugin (options, sampleRate, 2);
    const auto settingsName = ApplySettings (*plugin, options);

    // The default 4 s at 48000 Hz gives 192000 samples.
    juce::AudioBuffer<float> response (2, juce::roundToInt (options.seconds.value_or (defaultPlotSeconds) * sampleRate));
    response.clear();
    // A unit impulse at frame 0 in both channels. The output is then the plug-in's impulse
    // response, with each echo appearing as a peak at its delay.
    response.setSample (0, 0, 1.0f);
    response.setSample (1, 0, 1.0f);

    plugin->Transport().Start();
    // Processed in one call, with no progress steps.
    plugin->Process (response);

    EchoPlotText text;
    const auto& description = plugin->Description();
    text.title = description.name + " (" + description.pluginFormatName + "): " + settingsName;
    text.subtitle = "impulse response at " + juce::String (sampleRate) + " Hz, "
                  + (options.transport ? juce::String (options.bpm) + " BPM in " + juce::String (options.numerator) + "/4"
                                       : juce::String ("no tempo from the host"));

    const auto& parameters = plugin->Instance().getParameters();

    // Each caption line pairs a parameter's name with its current text as the plug-in formats it.
    // Parameters with an empty PluginParameterId are left out.
    for (int i = 0; i < parameters.size(); ++i)
        if (plugin->PluginParameterId (i).isNotEmpty())
            text.parameterTexts.add (parameters[i]->getName (maxTextLength) + ": "
                                     + parameters[i]->getText (plugin->CurrentValue (i), maxTextLength).trim());

    // Beats are drawn only when the transport gave the plug-in a tempo.
    const auto image = DrawEchoPlot (response, sampleRate,
                                     options.transport ? std::optional<double> (options.bpm) : std::nullopt, text);

    // The PNG is encoded into the temporary file, and a failed encode throws a HostError that
    // names the target file.
    WriteFileAtomically (options.output, [&] (const juce::File& temporary)
    {
        auto stream = OpenForWriting (temporary, options.output);

        if (! juce::PNGImageFormat().writeImageToStream (image, *stream))
            throw HostError ("cannot write " + options.output.getFullPathName().toStdString());
    });

    out << "wrote " << options.output.getFullPathName() << "\n";
    SaveStateIfAsked (*plugin, options, out);
    return 0;
}
} // namespace

// ParseCommandLine is inside the try, so its UsageError leads to status 2 and the help hint. Any
// other std::exception, such as HostError, gives status 1.
int Run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    try
    {
        const auto options = ParseCommandLine (arguments);

        switch (options.command)
        {
            case Options::Command::help:   out << HelpText(); return 0;
            case Options::Command::info:   return RunInfo (options, out);
            case Options::Command::render: return RunRender (options, out, err);
            case Options::Command::plot:   return RunPlot (options, out);
        }
    }
    catch (const UsageError& e)
    {
        err << "halvex: " << e.what() << " (see halvex --help)" << std::endl;
        return 2;
    }
    catch (const std::exception& e)
    {
        err << "halvex: " << e.what() << std::endl;
        return 1;
    }

    // Reached only when command holds a value outside the four cases.
    return 1;
}

} // namespace halvex::cli
