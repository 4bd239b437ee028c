#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvex::bench
{
/** A transport that plays at 120 BPM in 4/4 and reports nothing else, as the bare processor's
    benchmarks and renders have always used. */
class PlainPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace halvex::bench
