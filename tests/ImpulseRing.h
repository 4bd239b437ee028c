#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <optional>

namespace halvex::test
{

constexpr float ninetyDecibelsDown = 3.1622776e-5f;

/** Seconds from a full-scale impulse on both channels to the last output sample at or above
    −90 dBFS, in blocks of `blockSize` that `process` plays; none when the echoes are still that
    loud in the last second of a render of `seconds`. Shared by the bare engine's tests and the
    hosted ones, so that both measure a ring the same way. */
template <typename Process>
std::optional<double> MeasuredRing (Process&& process, int blockSize, double rate, double seconds)
{
    const auto total = (int) (seconds * rate);
    juce::AudioBuffer<float> block (2, blockSize);
    int lastLoud = 0;

    for (int start = 0; start < total; start += blockSize)
    {
        block.clear();
        if (start == 0)
        {
            block.setSample (0, 0, 1.0f);
            block.setSample (1, 0, 1.0f);
        }
        process (block);

        for (int i = start == 0 ? 1 : 0; i < blockSize; ++i)
            if (std::abs (block.getSample (0, i)) >= ninetyDecibelsDown || std::abs (block.getSample (1, i)) >= ninetyDecibelsDown)
                lastLoud = start + i;
    }

    if (lastLoud > total - (int) rate)
        return std::nullopt;
    return lastLoud / rate;
}

} // namespace halvex::test
