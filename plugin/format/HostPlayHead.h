#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvex::format
{

/** The host's transport as our format layers hand it to the processor. The host describes its
    position at some frame of a block; a block played in parts shows each part the position
    moved on by the frames before it. Audio thread only; nothing here allocates.
*/
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    /** No position (a host that sent none yet). */
    void Clear() noexcept { described.reset(); shown.reset(); }

    /** What the host said holds at `frame` of the block now playing. */
    void Describe (const PositionInfo& position, int frame) noexcept
    {
        described = position;
        describedAt = frame;
        shown = position;
    }

    /** The part of the block that starts at `frame` is about to play. */
    void MoveTo (int frame, double sampleRate) noexcept;

    /** The next block starts `numFrames` after the one that played. */
    void EndBlock (int numFrames, double sampleRate) noexcept
    {
        MoveTo (numFrames, sampleRate);
        if (described.has_value())
        {
            described = shown;
            describedAt = 0;
        }
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! shown.has_value())
            return {};
        return *shown;
    }

private:
    std::optional<PositionInfo> described, shown;
    int describedAt = 0;
};

} // namespace halvex::format
