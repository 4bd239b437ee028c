#include "AudioProcessorTolvane.h"

#include <cmath>

namespace juce
{

namespace
{
    // A NaN would otherwise reach the rings and filters and stay there for good.
    float clampInput (float sample, float lowest, float highest) noexcept
    {
        if (std::isnan (sample))
            return 0.0f;
        return jlimit (lowest, highest, sample);
    }
} // namespace

void AudioProcessorTolvane::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    RebuildOversamplerIfNeeded (buffer.getNumChannels());

    // From here on the engine plays what the host restored: its program requests count again.
    if (numSamples > 0 && hostRestorePending.load (std::memory_order_relaxed))
        hostRestorePending.store (false, std::memory_order_relaxed);

    // Longer blocks than one pass can take go through in pieces, each like a block of its own.
    int piece = maxFramesPerPass / oversamplingFactor;
    if (oversampler != nullptr)
        piece = (int) jmin ((int64) piece, oversamplerBlockSize);

    int start = 0;
    do
    {
        const int length = jmin (piece, numSamples - start);
        AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        ProcessPiece (view, numInputs, numOutputs);
        start += length;
    } while (start < numSamples);
}

void AudioProcessorTolvane::RebuildOversamplerIfNeeded (int numChannels)
{
    jassert (isPowerOfTwo (oversamplingFactor) && oversamplingFactor <= 16);

    if (oversamplingFactor == (int) appliedOversamplingFactor)
        return;

    appliedOversamplingFactor = (float) oversamplingFactor;
    oversampler.reset();

    size_t stages = 0;
    for (int factor = oversamplingFactor; factor >= 2; factor /= 2)
        ++stages;

    oversampler = std::make_unique<dsp::Oversampling<float>> ((size_t) numChannels, stages,
                                                               dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                               true, false);
    oversamplerBlockSize = jmax ((int64) 1, maxBlockSize);
    oversampler->initProcessing ((size_t) oversamplerBlockSize);
    setLatencySamples ((int) oversampler->getLatencyInSamples());
}

void AudioProcessorTolvane::ProcessPiece (AudioBuffer<float>& piece, int numInputs, int numOutputs)
{
    const int numSamples = piece.getNumSamples();
    const int numFrames = (int) jmin ((uint32) maxFramesPerPass,
                                      (uint32) std::lround ((float) oversamplingFactor * (float) numSamples));

    for (int channel = numInputs; channel < numOutputs; ++channel)
        piece.clear (channel, 0, numSamples);

    BeginBlock (piece, numFrames);

    if (numFrames == numSamples)
    {
        RunFrameLoop (piece.getWritePointer (0),
                      piece.getNumChannels() > 1 ? piece.getWritePointer (1) : nullptr,
                      numSamples, numInputs, numOutputs);
        return;
    }

    dsp::AudioBlock<float> block (piece);
    auto upsampled = oversampler->processSamplesUp (block);
    RunFrameLoop (upsampled.getChannelPointer (0),
                  upsampled.getNumChannels() > 1 ? upsampled.getChannelPointer (1) : nullptr,
                  (int) upsampled.getNumSamples(), numInputs, numOutputs);
    oversampler->processSamplesDown (block);
}

// Clearing and reading the request is one atomic step: a request raised between a separate
// read and clear would be wiped, and its knob change would wait for the periodic update.
// The acquire pairs with the writer's release, so the update sees the value written before.
bool AudioProcessorTolvane::TakeControlUpdateRequest() noexcept
{
    return controlUpdatePending.load (std::memory_order_relaxed)
        && controlUpdatePending.exchange (false, std::memory_order_acquire);
}

void AudioProcessorTolvane::RunFrameLoop (float* left, float* right, int numFrames, int numInputs, int numOutputs)
{
    const bool stereoIn = numInputs >= 2 && right != nullptr;
    const bool stereoOut = numOutputs >= 2 && right != nullptr;

    for (int i = 0; i < numFrames; ++i)
    {
        const float inL = clampInput (left[i], -30.0f, 20.0f);
        const float inR = stereoIn ? clampInput (right[i], -20.0f, 20.0f) : inL;

        ++updateCounter;
        if (TakeControlUpdateRequest() || updateCounter == 0)
            UpdateControls();

        const StereoFrame out = ProcessFrame (StereoFrame { inL, inR });

        left[i] = out[0];
        if (stereoOut)
            right[i] = out[1];
    }
}

} // namespace juce
