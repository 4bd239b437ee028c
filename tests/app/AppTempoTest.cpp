#include "AppTempo.h"
#include "TapTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Pulses of a clock at `bpm` from `start` seconds, each off by up to `jitter` seconds. */
void SendClock (MidiClock& clock, double bpm, double start, int pulses, double jitter)
{
    juce::Random random (7);
    const double interval = 60.0 / (bpm * MidiClock::pulsesPerBeat);

    for (int i = 0; i < pulses; ++i)
    {
        const double at = start + i * interval + jitter * (2.0 * random.nextDouble() - 1.0);
        clock.Pulse (at, 1000.0 * at);
    }
}

TEST (MidiClockTest, ASteadyClockGivesItsTempoOverTheLastBeat)
{
    struct Case
    {
        const char* what;
        double bpm;
        double jitter;
    };
    const Case cases[] {
        { "96 BPM", 96.0, 0.0 },
        { "96 BPM, a tenth of a millisecond of jitter", 96.0, 0.0001 },
        { "174 BPM", 174.0, 0.0 },
        { "20 BPM, a millisecond of jitter", 20.0, 0.001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiClock clock;
        const double interval = 60.0 / (c.bpm * MidiClock::pulsesPerBeat);
        SendClock (clock, c.bpm, 10.0, 4 * MidiClock::pulsesPerBeat, c.jitter);
        const double lastPulseMs = 1000.0 * (10.0 + (4 * MidiClock::pulsesPerBeat - 1) * interval);

        EXPECT_NEAR (clock.Bpm (lastPulseMs), c.bpm, 0.1);
    }
}

TEST (MidiClockTest, NoTempoBeforeTwoPulsesOrOnceThePulsesStop)
{
    MidiClock clock;
    EXPECT_EQ (clock.Bpm (0.0), 0.0);
    clock.Pulse (1.0, 1000.0);
    EXPECT_EQ (clock.Bpm (1000.0), 0.0);

    SendClock (clock, 120.0, 1.0, 48, 0.0);
    EXPECT_NEAR (clock.Bpm (2000.0), 120.0, 1.0e-9);
    EXPECT_EQ (clock.Bpm (2600.0), 0.0); // half a second after the last pulse
}

TEST (MidiClockTest, AClockThatStartsAgainIsCountedAfresh)
{
    MidiClock clock;
    SendClock (clock, 90.0, 0.0, 48, 0.0);
    SendClock (clock, 150.0, 60.0, 3, 0.0); // a new tempo after a minute's pause
    EXPECT_NEAR (clock.Bpm (60000.0 + 50.0), 150.0, 1.0e-6);
}

TEST (TapTempoTest, TheTempoIsTheMeanIntervalOfTheLastTaps)
{
    TapTempo taps;
    EXPECT_FALSE (taps.Tap (10.0).has_value());
    EXPECT_NEAR (*taps.Tap (10.5), 120.0, 1.0e-9);
    EXPECT_NEAR (*taps.Tap (11.0), 120.0, 1.0e-9);
    EXPECT_NEAR (*taps.Tap (11.5), 120.0, 1.0e-9);

    // Uneven taps average out; only the last eight count.
    EXPECT_NEAR (*taps.Tap (12.1), 60.0 * 4 / 2.1, 1.0e-9);
    for (double t = 12.6; t < 20.0; t += 0.6)
        taps.Tap (t);
    EXPECT_NEAR (*taps.Tap (20.4), 100.0, 1.0e-6);
}

TEST (TapTempoTest, APauseOfOverTwoSecondsStartsANewCount)
{
    TapTempo taps;
    taps.Tap (1.0);
    taps.Tap (1.5);
    EXPECT_FALSE (taps.Tap (3.6).has_value());
    EXPECT_NEAR (*taps.Tap (4.6), 60.0, 1.0e-9);

    TapTempo twice;
    twice.Tap (1.0);
    EXPECT_FALSE (twice.Tap (1.0).has_value()) << "two taps at once give no tempo";
}

TEST (AppTempoTest, AMidiClockComesBeforeTheAppsOwnTempoAndAnUnusableOneIsSaidSo)
{
    JackLink noJack; // never joined: no transport, no clock
    AppTempo tempo (noJack);
    tempo.SetOnJack (true);
    tempo.SetOwn (100.0, 3, 4);

    auto reading = tempo.Read();
    EXPECT_EQ (reading.source, AppTempo::Source::app);
    EXPECT_DOUBLE_EQ (reading.bpm, 100.0);
    EXPECT_EQ (reading.numerator, 3);

    const auto position = tempo.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_DOUBLE_EQ (*position->getBpm(), 100.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 3);

    // A clock whose pulses keep coming now.
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    for (const double bpm : { 96.0, 2000.0 })
    {
        MidiClock& clock = tempo.InputClock();
        const double interval = 60.0 / (bpm * MidiClock::pulsesPerBeat);
        for (int i = 0; i < 30; ++i)
            clock.Pulse (now + i * interval, juce::Time::getMillisecondCounterHiRes());

        reading = tempo.Read();
        EXPECT_EQ (reading.source, AppTempo::Source::midiClock);
        EXPECT_NEAR (reading.bpm, bpm, 1.0e-6);
        EXPECT_EQ (reading.usable, bpm <= 1000.0);
        EXPECT_DOUBLE_EQ (*tempo.getPosition()->getBpm(), bpm <= 1000.0 ? bpm : 0.0) << "the plug-in's rule for a tempo it cannot use";
    }
}

TEST (AppTempoTest, TheAppsOwnTempoStaysWithinTwentyAndThreeHundred)
{
    JackLink noJack;
    AppTempo tempo (noJack);
    const std::pair<double, double> cases[] { { 10.0, 20.0 }, { 20.0, 20.0 }, { 300.0, 300.0 }, { 1000.0, 300.0 },
                                              { -5.0, 20.0 }, { std::numeric_limits<double>::quiet_NaN(), 120.0 } };

    for (const auto& [asked, kept] : cases)
    {
        tempo.SetOwn (asked, 4, 4);
        EXPECT_DOUBLE_EQ (tempo.OwnBpm(), kept) << asked;
    }
}
} // namespace
