/*
 * Tests three tempo sources. MidiClock turns timed clock pulses into a steady tempo. TapTempo
 * averages the intervals of recent taps. AppTempo picks a MIDI clock over the app's own clamped
 * tempo and reports the choice, and whether it is usable, as a host position. SendClock drives a
 * clock with evenly spaced, optionally jittered pulses and collects readings once a full beat has
 * arrived. A JackLink that is never joined gives neither transport nor clock, so AppTempo falls
 * back to its own tempo until pulses come.
 */
#include "AppTempo.h"
#include "TapTempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
/** Pulses of a clock at `bpm` from `start` seconds, each arriving up to `jitter` seconds late or
    early; what the clock reads after each pulse from the first beat on. */
std::vector<double> SendClock (MidiClock& clock, double bpm, double start, int pulses, double jitter = 0.0)
{
    // A fixed seed makes the jitter, and so every reading, the same on each run.
    juce::Random random (7);
    // Seconds between pulses: one beat, 60 / bpm, split into pulsesPerBeat parts.
    const double interval = 60.0 / (bpm * MidiClock::pulsesPerBeat);
    std::vector<double> readings;

    for (int i = 0; i < pulses; ++i)
    {
        // Each pulse lands up to jitter seconds before or after its exact time.
        const double at = start + i * interval + jitter * (2.0 * random.nextDouble() - 1.0);
        // The pulse time is passed in seconds and again in milliseconds, the unit Bpm is read
        // with.
        clock.Pulse (at, 1000.0 * at);
        // Readings are collected only once a beat's worth of pulses has come, since the clock
        // gives no tempo before that.
        if (i >= MidiClock::pulsesPerBeat)
            readings.push_back (clock.Bpm (1000.0 * at));
    }

    return readings;
}

TEST (MidiClockTest, AClockGivesItsTempoSteadyWithinATenthOfABpm)
{
    struct Case
    {
        const char* what;
        double bpm;
        double jitter;
    };
    const Case cases[] {
        { "96 BPM, sample-timed (JACK MIDI)", 96.0, 0.0 },
        { "174 BPM, sample-timed", 174.0, 0.0 },
        { "96 BPM, taken on arrival with half a millisecond of jitter", 96.0, 0.0005 },
        { "120 BPM, a quarter of a millisecond of jitter", 120.0, 0.00025 },
        { "20 BPM, a millisecond of jitter", 20.0, 0.001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiClock clock;
        // Eight beats of pulses, starting at ten seconds.
        const auto readings = SendClock (clock, c.bpm, 10.0, 8 * MidiClock::pulsesPerBeat, c.jitter);
        ASSERT_FALSE (readings.empty());
        const auto [lowest, highest] = std::minmax_element (readings.begin(), readings.end());
        EXPECT_NEAR (*lowest, c.bpm, 0.1);
        EXPECT_NEAR (*highest, c.bpm, 0.1);
        // Held between small moves, so that a delay timed by it stays put.
        EXPECT_LE (std::set<double> (readings.begin(), readings.end()).size(), 3u);
    }
}

TEST (MidiClockTest, NoTempoBeforeABeatOfPulsesOrOnceThePulsesStop)
{
    MidiClock clock;
    EXPECT_EQ (clock.Bpm (0.0), 0.0);
    SendClock (clock, 120.0, 1.0, MidiClock::pulsesPerBeat);
    // The last of these pulses falls at about 1479 ms, so a reading just after it still has no
    // tempo.
    EXPECT_EQ (clock.Bpm (1480.0), 0.0) << "a beat has 24 intervals";

    // Another 24 pulses from 1.5 s carry on the same grid, so the clock now has a tempo.
    SendClock (clock, 120.0, 1.5, 24);
    EXPECT_NEAR (clock.Bpm (2000.0), 120.0, 1.0e-9);
    EXPECT_EQ (clock.Bpm (2600.0), 0.0); // half a second after the last pulse
}

TEST (MidiClockTest, AClockThatStartsAgainIsCountedAfresh)
{
    MidiClock clock;
    SendClock (clock, 90.0, 0.0, 48);
    // Three pulses after a long gap start a fresh count, so there is no reading until a beat has
    // arrived again.
    SendClock (clock, 150.0, 60.0, 3); // a new tempo after a minute's pause
    EXPECT_EQ (clock.Bpm (60000.0 + 50.0), 0.0) << "not the old tempo";
    SendClock (clock, 150.0, 60.05, 30);
    // Read shortly after these further 30 pulses at 150 BPM, the tempo is the new one.
    EXPECT_NEAR (clock.Bpm (60050.0 + 30 * 1000.0 / 60.0), 150.0, 1.0e-6);
}

TEST (TapTempoTest, TheTempoIsTheMeanIntervalOfTheLastTaps)
{
    TapTempo taps;
    // A single tap gives no tempo. From the second tap on, the tempo is 60 over the mean interval.
    EXPECT_FALSE (taps.Tap (10.0).has_value());
    EXPECT_NEAR (*taps.Tap (10.5), 120.0, 1.0e-9);
    EXPECT_NEAR (*taps.Tap (11.0), 120.0, 1.0e-9);
    EXPECT_NEAR (*taps.Tap (11.5), 120.0, 1.0e-9);

    // Uneven taps average out; only the last eight count.
    EXPECT_NEAR (*taps.Tap (12.1), 60.0 * 4 / 2.1, 1.0e-9);
    // Taps every 0.6 s fill the window, the last at 19.8. The tap at 20.4 comes 0.6 s later, so
    // every kept interval is 0.6 s and the tempo is 100.
    for (double t = 12.6; t < 20.0; t += 0.6)
        taps.Tap (t);
    EXPECT_NEAR (*taps.Tap (20.4), 100.0, 1.0e-6);
}

TEST (TapTempoTest, APauseOfOverTwoSecondsStartsANewCount)
{
    TapTempo taps;
    taps.Tap (1.0);
    taps.Tap (1.5);
    // 3.6 comes 2.1 s after the last tap, which is over two seconds, so the count restarts and
    // this tap gives no tempo. The next tap, one second on, gives 60.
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
    // The tempo is set to follow the link, but with nothing joined the app's own tempo and
    // signature are used and reported through getPosition.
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
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    // 96 is accepted. 2000 is still read as the clock's tempo but is marked unusable, and the
    // position then gives 0 BPM.
    for (const double bpm : { 96.0, 2000.0 })
    {
        MidiClock& clock = tempo.InputClock();
        const double interval = 60.0 / (bpm * MidiClock::pulsesPerBeat);
        for (int i = 0; i < 30; ++i)
            clock.Pulse (nowMs / 1000.0 + i * interval, nowMs);

        reading = tempo.Read (nowMs);
        EXPECT_EQ (reading.source, AppTempo::Source::midiClock);
        EXPECT_NEAR (reading.bpm, bpm, 1.0e-6);
        EXPECT_EQ (reading.usable, bpm <= 1000.0);
        EXPECT_NEAR (*tempo.getPosition()->getBpm(), bpm <= 1000.0 ? bpm : 0.0, 1.0e-6) << "the plug-in's rule for a tempo it cannot use";
    }
}

TEST (AppTempoTest, TheAppsOwnTempoStaysWithinTwentyAndThreeHundred)
{
    JackLink noJack;
    AppTempo tempo (noJack);
    // Values below 20 or above 300 clamp to those bounds, negatives go to 20, and NaN gives 120.
    const std::pair<double, double> cases[] { { 10.0, 20.0 }, { 20.0, 20.0 }, { 300.0, 300.0 }, { 1000.0, 300.0 },
                                              { -5.0, 20.0 }, { std::numeric_limits<double>::quiet_NaN(), 120.0 } };

    for (const auto& [asked, kept] : cases)
    {
        tempo.SetOwn (asked, 4, 4);
        EXPECT_DOUBLE_EQ (tempo.OwnBpm(), kept) << asked;
    }
}
} // namespace
