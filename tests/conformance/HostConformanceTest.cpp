// What hosts do to a plug-in and what it must survive, through the built bundles and JUCE's
// plug-in hosting: every rate and block size, automation in every block, bypass, many
// instances at once, state moved between running instances, and processing before any
// preparation. Run under the sanitizer builds as well: no finding may come from our code.
#include "HostDriver.h"
#include "PluginState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

namespace halvex::test
{
namespace
{
using host::HostedPlugin;

constexpr double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

class ConformanceTest : public ::testing::TestWithParam<Track>
{
};

INSTANTIATE_TEST_SUITE_P (Layouts, ConformanceTest, ::testing::Values (vst3Stereo, vst3Mono, lv2Stereo), NameOfTrack);

TEST_P (ConformanceTest, EveryRateAndBlockSizeWithEveryParameterAutomatedInEveryBlock)
{
    const auto plugin = Load (GetParam().bundle, GetParam().Settings (rates[0], 512));
    Driver driver (*plugin, 11);

    // One instance prepared again and again, as hosts do when the project's settings change;
    // each time with the smallest and then the largest block size, sizes in between, and empty blocks.
    for (const double rate : rates)
    {
        for (const int largestBlock : { 1, 8192 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, blocks up to " + std::to_string (largestBlock));
            plugin->Instance().releaseResources();
            plugin->Instance().prepareToPlay (rate, largestBlock);

            const auto framesWanted = (juce::int64) (0.05 * rate);
            for (juce::int64 start = driver.framesProcessed; driver.framesProcessed - start < framesWanted;)
            {
                driver.AutomateEveryParameter();
                driver.Process (RandomBlockSize (driver.random, largestBlock));
            }
            ASSERT_EQ (driver.nonFiniteSamples, 0);
        }
    }
}

TEST_P (ConformanceTest, EchoesArriveOnTimeAtEveryRate)
{
    // A single repeat one sixteenth (1/8 s at 120 BPM) after the input, nothing of the input itself.
    const auto oneEchoAfterASixteenth = SettingsState ({ { "input", 0.681292f }, { "mix", 1.0f }, { "feedback", 0.0f },
                                                         { "time_a", 0.0f }, { "time_b", 0.0f }, { "mode", 1.0f / 9.0f },
                                                         { "units", 0.0f }, { "hp_freq", 0.0f }, { "lp_freq", 1.0f },
                                                         { "eq_boost", 0.5f }, { "lfo_amnt", 0.0f }, { "chorus", 0.0f },
                                                         { "comp", 0.0f }, { "stereo", 1.0f } });

    for (const double rate : rates)
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        const auto plugin = Load (GetParam().bundle, GetParam().Settings (rate, 4096));
        plugin->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
        plugin->LoadState (oneEchoAfterASixteenth);

        juce::AudioBuffer<float> audio (GetParam().numChannels, (int) (0.25 * rate));
        audio.clear();
        audio.setSample (0, 0, 1.0f);
        plugin->Process (audio);

        const int expected = juce::roundToInt (rate / 8.0);
        int loudest = 0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, loudest)))
                loudest = i;

        EXPECT_NEAR (loudest, expected, 2); // silence would leave the loudest sample at 0
    }
}

TEST_P (ConformanceTest, HowAHostCutsTheStreamIntoBlocksDoesNotChangeTheSound)
{
    const auto render = [&] (bool randomCuts)
    {
        const auto plugin = Load (GetParam().bundle, GetParam().Settings (48000.0, 2048));
        plugin->LoadState (SettingsState ({ { "feedback", 0.7f }, { "mode", 2.0f / 9.0f }, { "chorus", 0.5f },
                                            { "lfo_amnt", 0.6f }, { "comp", 0.4f }, { "hp_freq", 0.3f } }));
        Driver driver (*plugin, 12);
        std::minstd_rand cuts (13);

        std::vector<float> output;
        while (output.size() < 96000)
        {
            const int size = randomCuts ? RandomBlockSize (cuts, 2048) : 2048;
            const auto& block = driver.Process (size);
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    output.push_back (block.getSample (channel, i));
        }
        output.resize (96000);
        return output;
    };

    const auto whole = render (false);
    const auto cut = render (true);
    ASSERT_EQ (whole.size(), cut.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_FLOAT_EQ (whole[i], cut[i]) << "frame " << i;
}

TEST_P (ConformanceTest, BypassToggledWhileProcessingPassesTheInputAndComesBack)
{
    const auto plugin = Load (GetParam().bundle, GetParam().Settings (44100.0, 512));
    plugin->LoadState (SettingsState ({ { "mix", 1.0f }, { "feedback", 0.8f } }));
    Driver driver (*plugin, 14);
    std::minstd_rand coin (15);
    auto* bypass = plugin->Instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    int changedBlocks = 0;
    for (int block = 0; block < 400; ++block)
    {
        const bool bypassed = std::uniform_int_distribution<int> (0, 2) (coin) == 0;
        const int size = RandomBlockSize (coin, 512);
        plugin->SetParameter (*bypass, bypassed ? 1.0f : 0.0f); // the host's bypass switch

        // The driver's noise, drawn again for the comparison.
        std::minstd_rand replay = driver.random;
        const auto& output = driver.Process (size, bypassed);

        bool same = true;
        for (int i = 0; i < size; ++i)
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                same = same && juce::exactlyEqual (output.getSample (channel, i), 0.5f * driver.unit (replay) - 0.25f);

        if (bypassed)
            EXPECT_TRUE (same) << "block " << block << " was bypassed";
        else if (! same)
            ++changedBlocks;
    }
    EXPECT_EQ (driver.nonFiniteSamples, 0);
    EXPECT_GT (changedBlocks, 100) << "the effect did not come back after bypass";
}

/** Everything an instance puts out when a host drives it by this seed: block sizes up to 512,
    noise, and every parameter automated before every block. */
std::vector<float> Drive (HostedPlugin& plugin, unsigned seed, int numBlocks, int& nonFiniteSamples)
{
    Driver driver (plugin, seed);
    std::minstd_rand cuts (seed + 1000);
    std::vector<float> output;

    for (int block = 0; block < numBlocks; ++block)
    {
        driver.AutomateEveryParameter();
        const auto& audio = driver.Process (RandomBlockSize (cuts, 512));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                output.push_back (audio.getSample (channel, i));
    }
    nonFiniteSamples += driver.nonFiniteSamples;
    return output;
}

TEST_P (ConformanceTest, ManyInstancesComeAndGoWhileOthersProcessOnThreadsOfTheirOwn)
{
    constexpr int numRunning = 3;
    constexpr int numBlocks = 300;
    constexpr int minimumComeAndGo = 24;
    const auto settings = GetParam().Settings (48000.0, 512);

    // What each running instance must put out: the same as it does alone. Alone, too, it runs on
    // a thread that is not the message thread: there JUCE's VST3 hosting hands automation to the
    // plug-in's controller at once, and a program change then lands at another time.
    std::vector<std::vector<float>> alone (numRunning);
    int nonFiniteSamples = 0;
    for (int i = 0; i < numRunning; ++i)
    {
        const auto plugin = Load (GetParam().bundle, settings);
        std::thread ([&] { alone[(size_t) i] = Drive (*plugin, (unsigned) i, numBlocks, nonFiniteSamples); }).join();
    }

    std::vector<std::unique_ptr<HostedPlugin>> running;
    for (int i = 0; i < numRunning; ++i)
        running.push_back (Load (GetParam().bundle, settings));

    std::vector<std::vector<float>> together (numRunning);
    std::vector<int> nonFiniteOnThreads (numRunning, 0);
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < numRunning; ++i)
        threads.emplace_back ([&, i]
        {
            together[(size_t) i] = Drive (*running[(size_t) i], (unsigned) i, numBlocks, nonFiniteOnThreads[(size_t) i]);
            ++finished;
        });

    // Meanwhile instances are created, run a little and destroyed on the message thread.
    int cameAndWent = 0;
    while (finished < numRunning || cameAndWent < minimumComeAndGo)
    {
        const auto passing = Load (GetParam().bundle, settings);
        Drive (*passing, 100u + (unsigned) cameAndWent, cameAndWent % 3, nonFiniteSamples); // some never process
        ++cameAndWent;
    }

    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < numRunning; ++i)
    {
        EXPECT_EQ (nonFiniteOnThreads[(size_t) i], 0);
        EXPECT_TRUE (together[(size_t) i] == alone[(size_t) i]) << "instance " << i << " sounded different beside the others";
    }
    EXPECT_EQ (nonFiniteSamples, 0);
    RecordProperty ("InstancesCreatedAndDestroyed", cameAndWent + 2 * numRunning);
}

/** The values of the plug-in's parameters in its own state bytes, as four-decimal texts. */
std::map<juce::String, juce::String> ValuesIn (const juce::MemoryBlock& state, const std::map<juce::String, juce::String>& like)
{
    std::map<juce::String, juce::String> values;
    if (const auto settings = host::ReadSettingsDocument (state))
        for (const auto& [id, value] : like)
            values[id] = settings->getStringAttribute (id);
    return values;
}

TEST (StateMoveTest, StateMovesBetweenInstancesWhileBothProcess)
{
    struct Pair
    {
        Track first, second;
    };
    const Pair pairs[] { { vst3Stereo, vst3Stereo }, { vst3Stereo, lv2Stereo }, { lv2Stereo, vst3Mono } };

    for (const auto& pair : pairs)
    {
        std::ostringstream name;
        name << pair.first << " and " << pair.second;
        SCOPED_TRACE (name.str());

        const auto first = Load (pair.first.bundle, pair.first.Settings (44100.0, 256));
        const auto second = Load (pair.second.bundle, pair.second.Settings (44100.0, 256));

        std::atomic<bool> keepGoing { true };
        std::atomic<juce::int64> blocksDone { 0 };
        int nonFiniteSamples = 0;
        std::thread audio ([&]
        {
            Driver one (*first, 21), two (*second, 22);
            while (keepGoing)
            {
                one.Process (256);
                two.Process (256);
                ++blocksDone;
            }
            nonFiniteSamples = one.nonFiniteSamples + two.nonFiniteSamples;
        });

        const auto waitForTheAudioThread = [&blocksDone]
        {
            for (const auto target = blocksDone + 2; blocksDone < target;)
                std::this_thread::yield();
        };

        std::minstd_rand random (23);
        for (int move = 0; move < 30; ++move)
        {
            auto& from = move % 2 == 0 ? *first : *second;
            auto& to = move % 2 == 0 ? *second : *first;

            // The user turns a few knobs on one, then the host copies its settings to the other.
            for (int knob = 0; knob < 4; ++knob)
            {
                const auto index = std::uniform_int_distribution<int> (0, from.Instance().getParameters().size() - 1) (random);
                if (from.PluginParameterId (index).isNotEmpty())
                    from.SetParameter (*from.Instance().getParameters()[index], std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            }
            waitForTheAudioThread(); // the host hands automation over with the next block

            const auto state = from.SaveState();
            to.LoadState (state);
            waitForTheAudioThread();

            const auto values = to.ParameterValues();
            ASSERT_EQ (values.size(), 16u);
            EXPECT_EQ (values, ValuesIn (state, values)) << "move " << move;
        }

        keepGoing = false;
        audio.join();
        EXPECT_EQ (nonFiniteSamples, 0);
    }
}

TEST_P (ConformanceTest, ProcessingBeforeAnyPreparation)
{
    // JUCE's VST3 hosting holds unprepared blocks back from the plug-in; its LV2 hosting runs them.
    UnpreparedInstance unprepared (GetParam().bundle, 44100.0, 512);
    ASSERT_NE (unprepared.instance, nullptr);
    auto& instance = *unprepared.instance;
    const int numChannels = GetParam().numChannels;
    if (numChannels == 1)
    {
        ASSERT_TRUE (instance.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    }

    std::minstd_rand random (16);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::MidiBuffer midi;

    for (const int size : { 0, 1, 512, 37, 0, 256 })
    {
        juce::AudioBuffer<float> audio (numChannels, size);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < size; ++i)
                audio.setSample (channel, i, noise (random));
        instance.processBlock (audio, midi);
        EXPECT_EQ (CountNonFinite (audio), 0) << size;
    }

    instance.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (numChannels, 512);
    for (int block = 0; block < 100; ++block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < 512; ++i)
                audio.setSample (channel, i, noise (random));
        instance.processBlock (audio, midi);
        EXPECT_EQ (CountNonFinite (audio), 0);
    }
    instance.releaseResources();
}
} // namespace
} // namespace halvex::test
