// halvex-snapshot OUT.png [--program NAME|INDEX | --state FILE]
//
// Renders the plug-in window, as it looks one timer tick after opening, to a PNG. With no
// option the instance is freshly made; --program selects a factory program by name or
// number, --state restores a saved state (the host's binary form or the bare XML document).

#include "../../editor/HalvexDelayAudioProcessorEditor.h"

#include <iostream>
#include <optional>

namespace
{
// A default juce::File or an empty program string marks an option as not given.
struct Options
{
    juce::File output;
    juce::String program;
    juce::File state;
};

const char* const usage = "usage: halvex-snapshot OUT.png [--program NAME|INDEX | --state FILE]";

// Each option may appear once and the single word without "--" is the output; a repeat, a missing
// value or an unknown word gives nullopt.
std::optional<Options> ParseArguments (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--program" && hasValue && options.program.isEmpty())
            options.program = args[++i];
        else if (arg == "--state" && hasValue && options.state == juce::File())
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (! arg.startsWith ("--") && options.output == juce::File())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return std::nullopt;
    }

    // Without an output path, or with both --program and --state, the arguments are rejected.
    if (options.output == juce::File() || (options.program.isNotEmpty() && options.state != juce::File()))
        return std::nullopt;
    return options;
}

int FindProgram (juce::AudioProcessor& processor, const juce::String& nameOrIndex)
{
    // Digits only means an index: "12" with 10 programs gives -1. Otherwise names are compared
    // ignoring case, and the first match wins.
    if (nameOrIndex.containsOnly ("0123456789"))
    {
        const int index = nameOrIndex.getIntValue();
        return index < processor.getNumPrograms() ? index : -1;
    }

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (nameOrIndex))
            return i;
    return -1;
}

bool RestoreState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;

    // A file that parses as bare XML is turned into the host's binary form; any other file is
    // passed on as it is.
    if (auto xml = juce::parseXML (data.toString()))
        juce::AudioProcessor::copyXmlToBinary (*xml, data);

    // The result of restoring is not checked; success here means only that the file was read.
    processor.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

int Fail (const juce::String& message)
{
    std::cerr << "halvex-snapshot: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = ParseArguments (args);
    if (! options)
    {
        std::cerr << usage << std::endl;
        // Exit code 2 is for bad arguments, 1 for every later failure.
        return 2;
    }

    // JUCE's GUI side is initialised before any processor or editor is made.
    const juce::ScopedJuceInitialiser_GUI juce;
    HalvexDelayAudioProcessor processor;

    if (options->program.isNotEmpty())
    {
        const int index = FindProgram (processor, options->program);
        if (index < 0)
            return Fail ("no factory program \"" + options->program + "\"");
        processor.setCurrentProgram (index);
    }
    else if (options->state != juce::File() && ! RestoreState (processor, options->state))
    {
        return Fail ("cannot read " + options->state.getFullPathName());
    }

    // `editor` is declared after `processor`, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* window = dynamic_cast<HalvexDelayAudioProcessorEditor*> (editor.get());
    if (window == nullptr)
        return Fail ("the processor made no editor");
    // Called directly, as no message loop runs here.
    window->timerCallback();

    // The whole editor at scale 1, so the PNG has the editor's own size.
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);

    const auto& output = options->output;
    // JUCE's FileOutputStream appends to an existing file, so the old one is removed first.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    const bool written = stream.openedOk() && png.writeImageToStream (image, stream);
    stream.flush();
    // Both the write itself and the stream's status after flushing must succeed.
    if (! written || stream.getStatus().failed())
        return Fail ("cannot write " + output.getFullPathName());

    std::cout << "wrote " << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")"
              << std::endl;
    return 0;
}
