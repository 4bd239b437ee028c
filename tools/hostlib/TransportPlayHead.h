#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace halvex::host
{

/** The host's transport as the plug-in sees it through its play head. */
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    struct Tempo
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
    };

    explicit TransportPlayHead (double sampleRate);

    /** Without a tempo the position carries only the time: no tempo, no time signature,
        transport stopped. VST3 and LV2 plug-ins then see the same thing.
    */
    void SetTempo (std::optional<Tempo> newTempo);
    const std::optional<Tempo>& GetTempo() const noexcept { return tempo; }

    /** Starts playback from the beginning; before this the transport stands at 0. */
    void Start();
    void Advance (int numFrames);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    std::optional<Tempo> tempo;
    bool playing = false;
    juce::int64 position = 0;
};

} // namespace halvex::host
