#pragma once

#include "HostPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvex::format
{

/** Plays frames of a host's block through the processor, through buffers of our own: the
    host's input and output may be one buffer, may be missing, and its block may be longer than
    it announced. Ranges of one block play in order, each in pieces of at most the prepared
    size, with the play head moved to each piece's start.
*/
class HostBlock
{
public:
    /** Not on the audio thread: this is where the buffer is made. */
    void Prepare (int numChannels, int maxFrames);

    struct Ports
    {
        const float* const* inputs;  // null entries read as silence
        float* const* outputs;       // null entries are left alone
        int numInputs, numOutputs;
    };

    /** Frames [start, end) of the block; `bypassed` passes them through untouched. */
    void Play (juce::AudioProcessor& processor, HostPlayHead& playHead, const Ports& ports,
               int start, int end, bool bypassed) noexcept;

    int MaxFrames() const noexcept { return buffer.getNumSamples(); }

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

} // namespace halvex::format
