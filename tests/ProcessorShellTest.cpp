/*
 * Checks the processor the way a host queries it: which bus layouts it accepts, its name and MIDI
 * and editor flags, how its tail grows with feedback, its declared buses, its state just after
 * construction, and what prepareToPlay changes. Each test builds its own processor, so no state
 * carries from one test to the next. Parameter values are set through AsHostSees. The tail is read
 * only after PublishTail, which the test calls itself instead of waiting for the worker.
 */
#include "TestHelpers.h"

#include "HostView.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::AudioChannelSet;
using halvex::test::ProcessSilence;

using halvex::test::AsHostSees;

namespace
{
// One row of the layout table. An empty optional means the bus is not added to the layout at all,
// which is a different case from adding a disabled set.
struct LayoutCase
{
    const char* label;
    std::optional<AudioChannelSet> input, output;
    bool supported;
};

TEST (BusLayoutTest, AcceptsOnlyMatchingMonoOrStereo)
{
    // Only matching mono or matching stereo on both sides is accepted. A mismatch, a missing input
    // bus, surround, no buses at all, and disabled sets each fail.
    const LayoutCase cases[] {
        { "stereo in, stereo out", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { "mono in, mono out", AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { "mono in, stereo out", AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { "stereo in, mono out", AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { "stereo out, no input bus", std::nullopt, AudioChannelSet::stereo(), false },
        { "5.1 in, 5.1 out", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { "no buses", std::nullopt, std::nullopt, false },
        { "disabled in, disabled out", AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
    };

    // A const processor is enough here, because isBusesLayoutSupported is asked about a layout
    // built in the loop, not about the processor's own buses.
    const HalvexDelayAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.input)
            layout.inputBuses.add (*c.input);
        if (c.output)
            layout.outputBuses.add (*c.output);
        // The label is streamed into the failure message so that a failing row names itself.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.label;
    }
}

TEST (ProcessorShellTest, AnswersTheHostsQuestionsAboutItself)
{
    HalvexDelayAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TolVANE Halvex Delay");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    // The echoes ring longer the more is fed back, and for ever once the loop holds itself up.
    double shorter = 0.0;
    // Each feedback value must give a strictly longer tail than the one before it. Because shorter
    // starts at zero, even no feedback must give a tail above zero.
    for (const float feedback : { 0.0f, 0.5f, 0.8f })
    {
        AsHostSees (*processor.params.feedback).setValue (feedback);
        processor.PublishTail(); // as the worker does within milliseconds; a longer tail shows at once
        EXPECT_GT (processor.getTailLengthSeconds(), shorter) << feedback;
        shorter = processor.getTailLengthSeconds();
    }
    // Full feedback turns the tail into infinity.
    AsHostSees (*processor.params.feedback).setValue (1.0f);
    processor.PublishTail();
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
}

TEST (ProcessorShellTest, DeclaresOneStereoInputAndOneStereoOutputBus)
{
    HalvexDelayAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    // The totals of two follow from one stereo bus in each direction.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShellTest, StartsWithBothFlagsSetProgramZeroCurrentAndParametersAtTheirDefaults)
{
    HalvexDelayAudioProcessor processor;
    // Both flags start set, and programStateBlock is already allocated at 65536 bytes. Program 0
    // reports as current while lastLoadedProgram stays at -1.
    EXPECT_TRUE (processor.controlUpdatePending);
    EXPECT_TRUE (processor.editorRefreshPending);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.lastLoadedProgram, -1);
    EXPECT_EQ (processor.programStateBlock.getSize(), 65536u);
    // The constructor defaults, not the "Default" program's 0.68.
    EXPECT_FLOAT_EQ (processor.params.input->get(), 0.681292f);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorShellTest, PrepareToPlayOnlyRecordsTheBlockSizeAndRequestsAnUpdate)
{
    HalvexDelayAudioProcessor processor;
    AsHostSees (*processor.params.mix).setValue (0.9f);
    // One silent block clears controlUpdatePending. The later check therefore shows that
    // prepareToPlay set the flag again, not that it was left over from construction.
    ProcessSilence (processor);
    ASSERT_FALSE (processor.controlUpdatePending);
    // The counter is saved so the test can show that prepareToPlay leaves it unchanged.
    const auto counter = processor.updateCounter;

    processor.releaseResources();
    // Releasing first, then preparing at a new rate with an odd block size of 777, checks that
    // only maxBlockSize is recorded. No oversampler is built, the mix value survives, and the
    // program count stays 15.
    processor.prepareToPlay (96000.0, 777);

    EXPECT_EQ (processor.maxBlockSize, 777);
    EXPECT_TRUE (processor.controlUpdatePending);
    EXPECT_EQ (processor.updateCounter, counter);
    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f);
    EXPECT_EQ (processor.getNumPrograms(), 15);
}
} // namespace
