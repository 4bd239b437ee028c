// halvex-clap PLUGIN.clap IN.wav OUT.wav [--program INDEX] [--set ID=VALUE]... [--block FRAMES] [--bpm BPM]
//
// Plays a WAV file (32-bit float, mono or stereo) through a CLAP plug-in with the tests' own host,
// at 4/4 with the transport running, and writes what comes out, the same length, as 32-bit float.
// A program is loaded through the plug-in's preset loading; --set takes a parameter's index and
// its value as the plug-in numbers them. Errors are one line and exit status 1.
#include "ClapHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int Fail (const std::string& why)
{
    std::cerr << "halvex-clap: " << why << '\n';
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return Fail ("usage: halvex-clap PLUGIN.clap IN.wav OUT.wav [--program INDEX] [--set ID=VALUE]... [--block FRAMES] [--bpm BPM]");

    try
    {
        const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.createInputStream().release(), true));
        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
            return Fail ("cannot read " + input.getFullPathName().toStdString());

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        halvex::clap_host::ClapHost::Options options;
        options.sampleRate = reader->sampleRate;
        options.mono = reader->numChannels == 1;
        halvex::clap_host::ClapHost host (argv[1], options);

        int block = 512;
        double bpm = 120.0;
        for (int i = 4; i + 1 < argc; i += 2)
        {
            const std::string option = argv[i];
            const juce::String value (argv[i + 1]);
            if (option == "--program" && ! host.LoadPreset (value.toStdString()))
                return Fail ("no program " + value.toStdString());
            else if (option == "--set")
                host.SendValue ((clap_id) value.upToFirstOccurrenceOf ("=", false, false).getIntValue(), 0,
                                value.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
            else if (option == "--block")
                block = std::max (1, value.getIntValue());
            else if (option == "--bpm")
                bpm = value.getDoubleValue();
            else if (option != "--program")
                return Fail ("unknown option " + option);
        }

        host.SetTransport (bpm, 4, 4, true);
        host.Render (audio, block);

        output.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (output.createOutputStream().release(), reader->sampleRate,
                                                                              (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return Fail ("cannot write " + output.getFullPathName().toStdString());
        return 0;
    }
    catch (const std::exception& error)
    {
        return Fail (error.what());
    }
}
