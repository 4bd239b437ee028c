#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace halvex::cli
{

struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a whole WAV, AIFF, FLAC or Ogg Vorbis file of one or two channels; throws HostError. */
AudioClip ReadAudioFile (const juce::File& file);

/** Writes WAV as 32-bit float, AIFF and FLAC as 24-bit, chosen by the file's extension. */
void WriteAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate);

/** Has `write` fill a temporary file beside the target, then renames it over the target,
    so the target is either complete or untouched; throws HostError.
*/
void WriteFileAtomically (const juce::File& file, const std::function<void (const juce::File& temporary)>& write);

/** A stream on a new file; throws HostError when it cannot be opened. */
std::unique_ptr<juce::FileOutputStream> OpenForWriting (const juce::File& file, const juce::File& target);

} // namespace halvex::cli
