#include "HostPlayHead.h"

namespace halvex::format
{

// A stopped transport stays where it is; a running one has moved on by the frames in between.
void HostPlayHead::MoveTo (int frame, double sampleRate) noexcept
{
    if (! described.has_value())
        return;

    shown = described;
    const auto frames = frame - describedAt;

    if (frames == 0 || ! described->getIsPlaying() || ! (sampleRate > 0.0))
        return;

    const auto seconds = frames / sampleRate;

    if (const auto samples = described->getTimeInSamples())
        shown->setTimeInSamples (*samples + frames);
    if (const auto time = described->getTimeInSeconds())
        shown->setTimeInSeconds (*time + seconds);
    if (const auto ppq = described->getPpqPosition())
        if (const auto bpm = described->getBpm())
            shown->setPpqPosition (*ppq + seconds * *bpm / 60.0);
}

} // namespace halvex::format
