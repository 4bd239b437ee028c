/*
 * Reads a whole audio file into memory as an AudioClip and writes a buffer back out in the format
 * its extension picks. Writing always goes through WriteFileAtomically: a temporary file beside
 * the target is filled through OpenForWriting and then renamed over the target. Every failure,
 * from a missing folder to a format that refuses the rate, surfaces as a HostError that names the
 * target file, never the temporary.
 */
#include "AudioFiles.h"

#include "HostError.h"

#include <limits>

namespace halvex::cli
{
namespace
{
using host::HostError;

// Only the three formats that can be written are accepted here; Ogg Vorbis can be read but not
// written.
std::unique_ptr<juce::AudioFormat> FormatFor (const juce::File& file)
{
    if (file.hasFileExtension (".wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension (".aif;.aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension (".flac"))
        return std::make_unique<juce::FlacAudioFormat>();

    // WriteAudioFile calls this before any temporary file exists, so an unsupported extension
    // leaves the disk untouched.
    throw HostError ("cannot write " + file.getFileName().toStdString() + ": not a .wav, .aif, .aiff or .flac file");
}

std::string Describe (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace

AudioClip ReadAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("no such file: " + Describe (file));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw HostError ("cannot read " + Describe (file) + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        throw HostError (Describe (file) + " has " + std::to_string (reader->numChannels)
                         + " channels; only mono and stereo files can be rendered");

    // lengthInSamples is 64-bit, while AudioBuffer sizes are int, so a longer file would be
    // truncated by the casts below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw HostError (Describe (file) + " is too long");

    AudioClip clip;
    clip.sampleRate = reader->sampleRate;
    clip.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true))
        throw HostError ("cannot read " + Describe (file));

    return clip;
}

void WriteAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const auto format = FormatFor (file);
    // .wav gets 32 bits and both .aif/.aiff and .flac get 24.
    const auto bits = file.hasFileExtension (".wav") ? 32 : 24;

    WriteFileAtomically (file, [&] (const juce::File& temporary)
    {
        // The temporary is opened, but the target is passed so that an error message names the
        // file the user asked for.
        auto stream = OpenForWriting (temporary, file);
        const std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                                        (unsigned int) samples.getNumChannels(),
                                                                                        bits, {}, 0));
        if (writer == nullptr)
            throw HostError ("cannot write " + Describe (file) + " as " + format->getFormatName().toStdString()
                             + " at " + std::to_string ((int) sampleRate) + " Hz");

        // The release comes only after the null check, so when the writer cannot be made the
        // unique_ptr still deletes the stream.
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            throw HostError ("cannot write " + Describe (file));
    });
}

std::unique_ptr<juce::FileOutputStream> OpenForWriting (const juce::File& file, const juce::File& target)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        throw HostError ("cannot write " + Describe (target) + ": " + stream->getStatus().getErrorMessage().toStdString());

    return stream;
}

void WriteFileAtomically (const juce::File& file, const std::function<void (const juce::File& temporary)>& write)
{
    // The temporary file is created in the target's folder, so a missing folder is reported here
    // rather than as an obscure stream error.
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + Describe (file) + ": no such folder");

    const juce::TemporaryFile temporary (file);
    write (temporary.getFile());

    // The existence check catches a write callback that returned without producing any file; the
    // TemporaryFile removes its own file when it goes out of scope, also when write throws.
    if (! temporary.getFile().existsAsFile() || ! temporary.overwriteTargetFileWithTemporary())
        throw HostError ("cannot write " + Describe (file));
}

} // namespace halvex::cli
