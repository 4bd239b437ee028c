/*
 * Resolves the tempo and metre the plug-in plays at: Read tries the JACK transport, then each MIDI
 * clock, then the app's own values set through SetOwn, and getPosition turns that reading into the
 * play head's answer. The own values are relaxed atomics, so the message thread can set them while
 * the audio thread reads.
 */
#include "AppTempo.h"

void AppTempo::SetOwn (double bpm, int numerator, int denominator) noexcept
{
    // A non-finite tempo falls back to 120; any other is clamped, so 500 becomes 300 and 5 becomes
    // 20.
    ownBpm.store (std::isfinite (bpm) ? juce::jlimit (minOwnBpm, maxOwnBpm, bpm) : 120.0, std::memory_order_relaxed);
    ownNumerator.store (juce::jmax (1, numerator), std::memory_order_relaxed);
    ownDenominator.store (juce::jmax (1, denominator), std::memory_order_relaxed);
}

AppTempo::Reading AppTempo::Read (double nowMs) const noexcept
{
    Reading reading;
    reading.numerator = ownNumerator.load (std::memory_order_relaxed);
    reading.denominator = ownDenominator.load (std::memory_order_relaxed);

    if (onJack.load (std::memory_order_relaxed))
    {
        if (const auto transport = jack.Transport())
        {
            reading.source = Source::jackTransport;
            reading.bpm = transport->bpm;
            reading.numerator = transport->numerator;
            reading.denominator = transport->denominator;
            // An out-of-range transport tempo is still returned, marked unusable, rather than
            // falling through to a MIDI clock.
            reading.usable = Usable (reading.bpm);
            return reading;
        }
    }

    // The JACK port's clock comes before the MIDI input's; a clock counts once its Bpm is above 0,
    // and the metre stays the app's own.
    for (const auto* clock : { &jack.Clock(), &inputClock })
    {
        if (const auto bpm = clock->Bpm (nowMs); bpm > 0.0)
        {
            reading.source = Source::midiClock;
            reading.bpm = bpm;
            reading.usable = Usable (bpm);
            return reading;
        }
    }

    reading.bpm = OwnBpm();
    return reading;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AppTempo::getPosition() const
{
    const auto reading = Read();
    PositionInfo position;
    position.setBpm (reading.usable ? reading.bpm : 0.0);
    position.setTimeSignature (TimeSignature { reading.numerator, reading.denominator });
    position.setIsPlaying (true);
    return position;
}
