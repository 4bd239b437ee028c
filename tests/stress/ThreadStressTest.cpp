// One instance driven from every thread a host brings to it, all at once: an audio thread that
// never pauses, host automation, state saves and restores, program changes, and the window on
// the message thread (this test's main thread). Built to be run under ThreadSanitizer; the
// plain build runs it too, with fewer rounds.
#include "../editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define HALVEX_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define HALVEX_SANITIZED 1
#endif

namespace halvex::test
{
namespace
{
#if HALVEX_SANITIZED
constexpr int rounds = 4; // the sanitizers see races and misuse only where the run goes
#else
constexpr int rounds = 1;
#endif

constexpr int automationRounds = 3000 * rounds; // every parameter once per round
constexpr int stateRounds = 300 * rounds;       // one save and one restore per round
constexpr int programRounds = 300 * rounds;
constexpr int editorCycles = 25 * rounds;       // open, tick and turn knobs, close
constexpr int ticksPerCycle = 12;
constexpr int minimumBlocks = 2000;

constexpr size_t numParameters = 16;
using ParameterValues = std::array<std::optional<float>, numParameters>;

/** Every normalised value one thread wrote into each parameter. */
class WrittenValues
{
public:
    void Add (size_t parameter, float value) { values[parameter].push_back (value); }

    void Add (const ParameterValues& document)
    {
        for (size_t i = 0; i < numParameters; ++i)
            if (document[i].has_value())
                Add (i, *document[i]);
    }

    void Merge (const WrittenValues& other)
    {
        for (size_t i = 0; i < numParameters; ++i)
            values[i].insert (values[i].end(), other.values[i].begin(), other.values[i].end());
    }

    bool Contains (size_t parameter, float value) const
    {
        const auto& v = values[parameter];
        return std::find_if (v.begin(), v.end(), [value] (float w) { return juce::exactlyEqual (w, value); }) != v.end();
    }

private:
    std::array<std::vector<float>, numParameters> values;
};

/** What restoring a settings element writes into each parameter (nothing where it has no attribute). */
ParameterValues ValuesIn (const juce::XmlElement& settings, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    ParameterValues values;
    for (size_t i = 0; i < numParameters; ++i)
    {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameters[(int) i]).paramID;
        if (settings.hasAttribute (id))
        {
            const auto v = (float) settings.getDoubleAttribute (id);
            values[i] = std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
        }
    }
    return values;
}

ParameterValues ValuesIn (const juce::MemoryBlock& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    const auto settings = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return settings != nullptr ? ValuesIn (*settings, parameters) : ParameterValues {};
}

/** Every attribute of a saved state but the time of saving, which moves on between saves. */
std::map<juce::String, juce::String> AttributesOf (const juce::MemoryBlock& state)
{
    std::map<juce::String, juce::String> attributes;
    if (const auto settings = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (int i = 0; i < settings->getNumAttributes(); ++i)
            if (settings->getAttributeName (i) != "date_modified")
                attributes[settings->getAttributeName (i)] = settings->getAttributeValue (i);
    return attributes;
}

struct AudioReport
{
    juce::int64 blocks = 0;
    juce::int64 frames = 0;
    juce::int64 nonFiniteSamples = 0;
};

/** The host's audio thread: block after block of noise, in sizes that change, until told to stop. */
AudioReport ProcessWithoutPause (HalvexDelayAudioProcessor& processor, const std::atomic<bool>& keepGoing)
{
    static constexpr int blockSizes[] { 512, 1, 64, 0, 1024, 7, 256, 333, 1024, 2 };

    AudioReport report;
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    std::minstd_rand random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (size_t i = 0; keepGoing || report.blocks < minimumBlocks; ++i)
    {
        const int numFrames = blockSizes[i % std::size (blockSizes)];
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numFrames);
        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < numFrames; ++frame)
                block.setSample (channel, frame, noise (random));

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < numFrames; ++frame)
                if (! std::isfinite (block.getSample (channel, frame)))
                    ++report.nonFiniteSamples;

        ++report.blocks;
        report.frames += numFrames;
    }
    return report;
}

class ThreadStressTest : public ::testing::Test
{
protected:
    ThreadStressTest()
    {
        processor.setPlayHead (&playHead);
        processor.setPlayConfigDetails (2, 2, 48000.0, 1024);
        processor.prepareToPlay (48000.0, 1024);

        for (size_t i = 0; i < numParameters; ++i)
            written.Add (i, Parameter (i).getValue());

        for (const auto& program : processor.programs)
            programValues.push_back (ValuesIn (*juce::parseXML ("<settings " + program.settings + "/>"), processor.getParameters()));
    }

    ~ThreadStressTest() override { processor.setPlayHead (nullptr); }

    juce::AudioProcessorParameter& Parameter (size_t i) { return *processor.getParameters()[(int) i]; }

    /** Host automation, as JUCE's plug-in wrappers deliver it: random values into every parameter. */
    WrittenValues Automate()
    {
        WrittenValues values;
        std::minstd_rand random (2);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        std::uniform_int_distribution<int> pauseMicroseconds (0, 300);

        for (int round = 0; round < automationRounds; ++round)
        {
            for (size_t i = 0; i < numParameters; ++i)
            {
                const float v = value (random);
                halvex::test::Automate (Parameter (i), v);
                values.Add (i, v);
            }

            // A pause now and then lets the filter knobs finish gliding, so program requests get through.
            if (round % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds (random)));
        }
        return values;
    }

    /** Saves, and restores one of the states saved so far. */
    WrittenValues SaveAndRestore()
    {
        WrittenValues values;
        std::minstd_rand random (3);
        std::vector<juce::MemoryBlock> saved;

        for (int round = 0; round < stateRounds; ++round)
        {
            const std::lock_guard<std::mutex> oneAtATime (hostLock);
            saved.push_back (SaveState (processor));

            const auto& state = saved[std::uniform_int_distribution<size_t> (0, saved.size() - 1) (random)];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            values.Add (ValuesIn (state, processor.getParameters()));
        }
        return values;
    }

    WrittenValues SelectPrograms()
    {
        WrittenValues values;
        std::minstd_rand random (4);
        std::uniform_int_distribution<int> program (0, processor.getNumPrograms() - 1);

        for (int round = 0; round < programRounds; ++round)
        {
            {
                const std::lock_guard<std::mutex> oneAtATime (hostLock);
                const int index = program (random);
                const int loadedBefore = processor.lastLoadedProgram;
                processor.setCurrentProgram (index);
                if (processor.lastLoadedProgram != loadedBefore)
                    ++programLoads;
                values.Add (programValues[(size_t) index]);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        return values;
    }

    /** The message thread's part: the window opened, ticked, its knobs turned, closed again.
        The last window stays open, ticking, until the other threads are through. */
    std::unique_ptr<juce::AudioProcessorEditor> WorkTheWindow (const std::atomic<int>& busyThreads)
    {
        std::minstd_rand random (5);
        std::uniform_int_distribution<size_t> knob (0, numParameters - 1);
        std::uniform_real_distribution<double> position (0.0, 1.0);
        juce::Image canvas (juce::Image::ARGB, 464, 562, true);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        for (int cycle = 0; cycle < editorCycles; ++cycle)
        {
            editor.reset();
            editor.reset (processor.createEditorIfNeeded());
            auto& window = dynamic_cast<HalvexDelayAudioProcessorEditor&> (*editor);

            for (int tick = 0; tick < ticksPerCycle; ++tick)
            {
                window.timerCallback();

                auto& slider = window.sliders[knob (random)];
                slider.setValue (slider.proportionOfLengthToValue (position (random)), juce::sendNotificationSync);
                written.Add ((size_t) slider.param->getParameterIndex(), (float) slider.getValue());
                std::this_thread::yield();
            }

            if (cycle % 8 == 0)
            {
                juce::Graphics g (canvas);
                window.paintEntireComponent (g, false);
            }
        }

        while (busyThreads > 0)
        {
            dynamic_cast<HalvexDelayAudioProcessorEditor&> (*editor).timerCallback();
            std::this_thread::yield();
        }
        return editor;
    }

    HalvexDelayAudioProcessor processor;
    TestPlayHead playHead; // 120 BPM in 4/4, so the sixteenth units have a bar
    std::mutex hostLock; // a host makes its state and program calls one at a time
    WrittenValues written;
    std::vector<ParameterValues> programValues;
    int programLoads = 0;
};

TEST_F (ThreadStressTest, EveryThreadAtOnceLeavesAStateThatWasSetAndAWindowThatShowsIt)
{
    std::atomic<bool> audioKeepsGoing { true };
    std::atomic<int> busyThreads { 3 };
    AudioReport audio;
    WrittenValues automated, restored, programmed;

    const auto worker = [&busyThreads] (auto&& work) { return std::thread ([&busyThreads, work] { work(); --busyThreads; }); };

    std::thread audioThread ([&] { audio = ProcessWithoutPause (processor, audioKeepsGoing); });
    std::thread automation = worker ([&] { automated = Automate(); });
    std::thread state = worker ([&] { restored = SaveAndRestore(); });
    std::thread programs = worker ([&] { programmed = SelectPrograms(); });

    auto editor = WorkTheWindow (busyThreads);

    automation.join();
    state.join();
    programs.join();
    audioKeepsGoing = false;
    audioThread.join();

    std::cout << "stress: " << audio.blocks << " blocks (" << audio.frames << " frames) while " << automationRounds
              << " rounds of automating all 16 parameters, " << stateRounds << " saves and restores, " << programRounds
              << " program requests (" << programLoads << " loaded) and " << editorCycles << " windows opened\n";

    EXPECT_EQ (audio.nonFiniteSamples, 0);
    EXPECT_GE (audio.blocks, minimumBlocks);
    EXPECT_GT (programLoads, 0) << "no program request came through, so program loading never met the other threads";

    written.Merge (automated);
    written.Merge (restored);
    written.Merge (programmed);
    for (size_t i = 0; i < numParameters; ++i)
        EXPECT_TRUE (written.Contains (i, Parameter (i).getValue()))
            << Parameter (i).getName (32) << " holds " << Parameter (i).getValue() << ", which nobody wrote";

    // Once the threads are through, one tick shows every parameter: no change was lost on the way.
    auto& window = dynamic_cast<HalvexDelayAudioProcessorEditor&> (*editor);
    window.timerCallback();
    for (auto& slider : window.sliders)
        EXPECT_EQ (slider.getValue(), slider.getNormalisableRange().snapToLegalValue (slider.param->get()))
            << slider.param->paramID;
    EXPECT_EQ (window.sliders[HalvexDelayAudioProcessorEditor::timeBKnob].isVisible(),
               processor.params.mode->GetChoiceIndex() != 0);
    editor.reset();

    // The state left behind survives a round trip, into this instance and into a new one.
    const auto saved = SaveState (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (AttributesOf (SaveState (processor)), AttributesOf (saved));

    HalvexDelayAudioProcessor copy;
    copy.setPlayConfigDetails (2, 2, 48000.0, 1024);
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (AttributesOf (SaveState (copy)), AttributesOf (saved));

    // And the instance still does what it is asked: a program request on a running engine loads it.
    const int next = (processor.lastLoadedProgram + 1) % processor.getNumPrograms();
    ProcessSilence (processor);
    processor.setCurrentProgram (next);
    for (size_t i = 0; i < numParameters; ++i)
        EXPECT_FLOAT_EQ (Parameter (i).getValue(), *programValues[(size_t) next][i]) << Parameter (i).getName (32);
}
} // namespace
} // namespace halvex::test
