/*
 * Plays a host range in pieces no longer than the prepared buffer: each piece copies input in,
 * runs the processor, then copies output out.
 */
#include "HostBlock.h"

#include <algorithm>

namespace halvex::format
{

void HostBlock::Prepare (int numChannels, int maxFrames)
{
    jassert (numChannels > 0 && maxFrames > 0);
    // Allocation happens here, so Play never has to.
    buffer.setSize (numChannels, maxFrames);
    buffer.clear();
}

void HostBlock::Play (juce::AudioProcessor& processor, HostPlayHead& playHead, const Ports& ports,
                      int start, int end, bool bypassed) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const double rate = processor.getSampleRate();

    for (int pieceStart = start; pieceStart < end;)
    {
        // With 256 prepared frames, the range [0, 600) plays as pieces of 256, 256 and 88.
        const int length = std::min (end - pieceStart, buffer.getNumSamples());
        // Points at the first length frames of the buffer's own channels, without allocating.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, 0, length);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Missing or null inputs become silence, so the processor never sees stale samples.
            const float* in = channel < ports.numInputs ? ports.inputs[channel] : nullptr;
            if (in != nullptr)
                piece.copyFrom (channel, 0, in + pieceStart, length);
            else
                piece.clear (channel, 0, length);
        }

        // Moved before processing, so the processor reads this piece's own position.
        playHead.MoveTo (pieceStart, rate);

        if (bypassed)
            processor.processBlockBypassed (piece, midi);
        else
            processor.processBlock (piece, midi);

        // Output channels past the buffer's count, or null, are left untouched.
        for (int channel = 0; channel < std::min (numChannels, ports.numOutputs); ++channel)
            if (float* out = ports.outputs[channel])
                std::copy_n (piece.getReadPointer (channel), length, out + pieceStart);

        pieceStart += length;
    }
}

} // namespace halvex::format
