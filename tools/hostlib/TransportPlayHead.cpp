/*
 * Tells a hosted plug-in where the transport stands, counted in samples: Start rewinds to zero and
 * starts playing, Advance adds frames only while playing, and getPosition derives the time and,
 * when a tempo is set, the beats and bars.
 */
#include "TransportPlayHead.h"

namespace halvex::host
{

TransportPlayHead::TransportPlayHead (double rate)
    : sampleRate (rate)
{
    jassert (sampleRate > 0.0);
}

void TransportPlayHead::SetTempo (std::optional<Tempo> newTempo)
{
    tempo = newTempo;
}

void TransportPlayHead::Start()
{
    playing = true;
    position = 0;
}

void TransportPlayHead::Advance (int numFrames)
{
    if (playing)
        position += numFrames;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);

    if (! tempo.has_value())
        return info;

    // Example: position 96000 at 48000 Hz and 120 bpm is 2 s, giving 4 beats; with a numerator of
    // 4 that makes 1 bar, whose start is at beat 4.
    const auto beats = (double) position / sampleRate * tempo->bpm / 60.0;
    const auto bars = std::floor (beats / tempo->numerator);

    info.setIsPlaying (playing);
    info.setBpm (tempo->bpm);
    info.setTimeSignature (TimeSignature { tempo->numerator, tempo->denominator });
    info.setPpqPosition (beats);
    info.setPpqPositionOfLastBarStart (bars * tempo->numerator);
    info.setBarCount ((juce::int64) bars);
    return info;
}

} // namespace halvex::host
