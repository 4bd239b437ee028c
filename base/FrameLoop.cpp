#include "AudioProcessorTolvane.h"

#include <cmath>
#include <cstring>

namespace juce
{

namespace
{
    using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));

    // A NaN would otherwise reach the rings and filters and stay there for good.
    float ClampInput (float sample, float lowest, float highest) noexcept
    {
        if (std::isnan (sample))
            return 0.0f;
        return jlimit (lowest, highest, sample);
    }

    /** ClampInput of four samples at once. With SSE, the limits by maxps and minps, which give
        `low > x ? low : x` and `high < x ? high : x` to the bit: GCC writes the conditionals
        with compares and masks when a side is a constant. */
    Float4 ClampInputs (Float4 samples, float lowest, float highest) noexcept
    {
        const Float4 none {}, low = none + lowest, high = none + highest;
        const Float4 numbers = samples == samples ? samples : none;
#if defined(__SSE__)
        return __builtin_ia32_minps (high, __builtin_ia32_maxps (low, numbers));
#else
        const Float4 raised = numbers < low ? low : numbers;
        return high < raised ? high : raised;
#endif
    }

    /** The frames of a run: left lane from `left`, right lane from `right` or, without it, the
        left sample again; both clamped to their ranges. */
    void ReadClampedInputs (StereoFrame* frames, const float* left, const float* right, int numFrames) noexcept
    {
        int i = 0;
        for (; i + 4 <= numFrames; i += 4)
        {
            Float4 l, r;
            std::memcpy (&l, left + i, sizeof (l));
            l = ClampInputs (l, -30.0f, 20.0f);
            if (right != nullptr)
            {
                std::memcpy (&r, right + i, sizeof (r));
                r = ClampInputs (r, -20.0f, 20.0f);
            }
            else
            {
                r = l;
            }
            const Float4 pairs[2] { __builtin_shufflevector (l, r, 0, 4, 1, 5), __builtin_shufflevector (l, r, 2, 6, 3, 7) };
            std::memcpy (frames + i, pairs, sizeof (pairs));
        }

        for (; i < numFrames; ++i)
        {
            const float l = ClampInput (left[i], -30.0f, 20.0f);
            frames[i] = StereoFrame { l, right != nullptr ? ClampInput (right[i], -20.0f, 20.0f) : l };
        }
    }

    /** The left lanes to `left`, and the right lanes to `right` unless it is null. */
    void WriteOutputs (const StereoFrame* frames, float* left, float* right, int numFrames) noexcept
    {
        int i = 0;
        for (; i + 4 <= numFrames; i += 4)
        {
            Float4 pairs[2];
            std::memcpy (pairs, frames + i, sizeof (pairs));
            const Float4 l = __builtin_shufflevector (pairs[0], pairs[1], 0, 2, 4, 6);
            std::memcpy (left + i, &l, sizeof (l));
            if (right != nullptr)
            {
                const Float4 r = __builtin_shufflevector (pairs[0], pairs[1], 1, 3, 5, 7);
                std::memcpy (right + i, &r, sizeof (r));
            }
        }

        for (; i < numFrames; ++i)
        {
            left[i] = frames[i][0];
            if (right != nullptr)
                right[i] = frames[i][1];
        }
    }
} // namespace

void AudioProcessorTolvane::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;
    const ScopedAudioThread playing;
    NoteAudioThread();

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
        ProcessPiece (view, start, numInputs, numOutputs);
        start += length;
    } while (start < numSamples);

    if (! parameterPoints.empty())
        FinishParameterPoints();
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

void AudioProcessorTolvane::ProcessPiece (AudioBuffer<float>& piece, int firstFrame, int numInputs, int numOutputs)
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
                      firstFrame, numSamples, numInputs, numOutputs);
        return;
    }

    dsp::AudioBlock<float> block (piece);
    auto upsampled = oversampler->processSamplesUp (block);
    RunFrameLoop (upsampled.getChannelPointer (0),
                  upsampled.getNumChannels() > 1 ? upsampled.getChannelPointer (1) : nullptr,
                  firstFrame * oversamplingFactor, (int) upsampled.getNumSamples(), numInputs, numOutputs);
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

// The frames go in runs of at most maxFramesPerRun, through a buffer of their own, so that the
// effect can take each run stage by stage. `firstFrame`: where they start in the host's block.
void AudioProcessorTolvane::RunFrameLoop (float* left, float* right, int firstFrame, int numFrames, int numInputs, int numOutputs)
{
    const bool stereoIn = numInputs >= 2 && right != nullptr;
    const bool stereoOut = numOutputs >= 2 && right != nullptr;
    StereoFrame frames[maxFramesPerRun];

    for (int start = 0; start < numFrames; start += maxFramesPerRun)
    {
        const int count = jmin (maxFramesPerRun, numFrames - start);
        ReadClampedInputs (frames, left + start, stereoIn ? right + start : nullptr, count);
        for (int done = 0; done < count;)
            done += RunToNextUpdate (frames + done, firstFrame + start + done, count - done);
        WriteOutputs (frames, left + start, stereoOut ? right + start : nullptr, count);
    }
}

// The update before a run, if one is due, and the run up to the next one that is known: the
// periodic update falls before every 65536th frame, the one whose count wraps the 16-bit counter,
// and a host's point at its frame. `frame`: the first one's in the host's block.
int AudioProcessorTolvane::RunToNextUpdate (StereoFrame* frames, int frame, int numFrames)
{
    bool pointsChangedKnobs = false;
    if (nextParameterPoint < parameterPoints.size())
        numFrames = (int) jmin ((int64) numFrames, (int64) ApplyParameterPointsUpTo (frame, pointsChangedKnobs) - frame);

    constexpr int framesPerPeriod = 65536;
    const bool periodic = updateCounter == framesPerPeriod - 1;
    if (TakeControlUpdateRequest() || pointsChangedKnobs || periodic)
        UpdateControls();

    const int beforePeriodic = periodic ? framesPerPeriod : framesPerPeriod - 1 - updateCounter;
    const int done = ProcessFrames (frames, jmin (numFrames, beforePeriodic));
    updateCounter = (uint16) (updateCounter + done);
    return done;
}

int AudioProcessorTolvane::ProcessFrames (StereoFrame* frames, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
    {
        frames[i] = ProcessFrame (frames[i]);
        if (controlUpdatePending.load (std::memory_order_relaxed))
            return i + 1;
    }
    return numFrames;
}

} // namespace juce
