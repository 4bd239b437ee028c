#pragma once

#include "JackLink.h"
#include "MidiClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The standalone app's transport, as the plug-in's play head: the tempo of the JACK transport's
    timebase master while the app plays through JACK, else a running MIDI clock's, else the app's
    own. Asked on the audio thread once a block; nothing there allocates or locks.
*/
class AppTempo final : public juce::AudioPlayHead
{
public:
    enum class Source
    {
        app,
        midiClock,
        jackTransport
    };

    struct Reading
    {
        Source source = Source::app;
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        bool usable = true; // a tempo from 0 (excluded) to 1000 BPM
    };

    static constexpr double minOwnBpm = 20.0, maxOwnBpm = 300.0;

    explicit AppTempo (const JackLink& jackToUse) : jack (jackToUse) {}

    /** The app's own tempo, limited to 20 … 300 BPM, and metre. */
    void SetOwn (double bpm, int numerator, int denominator) noexcept;
    double OwnBpm() const noexcept { return ownBpm.load (std::memory_order_relaxed); }

    /** Whether the app now plays through JACK; only then does JACK's transport count. */
    void SetOnJack (bool isOnJack) noexcept { onJack.store (isOnJack, std::memory_order_relaxed); }

    /** Where a MIDI input's clock pulses go. */
    MidiClock& InputClock() noexcept { return inputClock; }

    /** The tempo in force at `nowMs` (juce::Time::getMillisecondCounterHiRes) and where it comes
        from; any thread. */
    Reading Read (double nowMs) const noexcept;
    Reading Read() const noexcept { return Read (juce::Time::getMillisecondCounterHiRes()); }

    /** A tempo out of range reaches the plug-in as 0, which it counts as no usable tempo. */
    juce::Optional<PositionInfo> getPosition() const override;

    static bool Usable (double bpm) noexcept { return bpm > 0.0 && bpm <= 1000.0; }

private:
    const JackLink& jack;
    MidiClock inputClock;
    std::atomic<bool> onJack { false };
    std::atomic<double> ownBpm { 120.0 };
    std::atomic<int> ownNumerator { 4 }, ownDenominator { 4 };
};
