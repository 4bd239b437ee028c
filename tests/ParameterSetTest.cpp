/*
 * Checks the sixteen parameters a HalvexDelayAudioProcessor registers against a fixed data sheet:
 * id, name, index, default, text at the default, step count and the plain 0..1 range. Further
 * tests check that the processor's named pointers are the very objects in its registered list,
 * that range ends and choice positions show the expected texts, that rounded program values share
 * their text with the constructor defaults, and that the choice lists live on the processor. Text
 * and default queries go through AsHostSees, so they reach the base-class calls a host makes.
 */
#include "TestHelpers.h"

#include "HostView.h"

#include <gtest/gtest.h>

using halvex::test::ParameterById;

using halvex::test::AsHostSees;

namespace
{
// One row of the sheet, read by index, so row i must describe the parameter registered at index i.
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* textAtDefault;
    // Zero for a continuous parameter. For choices it can exceed the names: mode has 10 steps over
    // 5 names, and positions past the names show empty text.
    int numSteps;
};

// The data sheet the host sees, in registration order.
const ParameterRow parameterTable[] {
    { "input", "Delay gain", 0.681292f, "-0.0 dB", 0 },
    { "stereo", "Stereo width", 0.7f, "70 %", 0 },
    { "mix", "Dry/wet", 0.3f, "30 %", 0 },
    { "feedback", "Feedback", 0.27272728f, "30 %", 0 },
    { "time_a", "Delay A", 0.1875f, "4 ", 16 },
    { "time_b", "Delay B", 0.125f, "3 ", 16 },
    { "mode", "Delay mode", 2.0f / 9.0f, "Pingpong", 10 },
    { "units", "Units", 0.0f, "16ths", 6 },
    { "hp_freq", "Highpass freq.", 0.0f, "20.0 Hz", 0 },
    { "lp_freq", "Lowpass freq.", 1.0f, "20 kHz", 0 },
    { "eq_boost", "EQ boost", 0.5f, "  0.0 ", 0 },
    { "eq_freq", "EQ freq.", 0.5f, "632 Hz", 0 },
    { "lfo_amnt", "LFO amount", 0.0f, "0 %", 0 },
    { "lfo_sped", "LFO speed", 0.5f, "0.45 Hz", 0 },
    { "chorus", "Chorus", 0.0f, "0 %", 0 },
    { "comp", "Compressor", 0.0f, "0 %", 0 },
};

TEST (ParameterSetTest, HostSeesSixteenParametersInTableOrderWithTheirDefaultsAndTexts)
{
    HalvexDelayAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = dynamic_cast<juce::AudioParameterFloatTolvane*> (parameters[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_FLOAT_EQ (p->get(), row.defaultValue) << row.id;
        // Read through the base class, so the default the host is told must match both get() at
        // construction and the public defaultValue field.
        EXPECT_FLOAT_EQ (AsHostSees (*p).getDefaultValue(), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ (p->defaultValue, row.defaultValue) << row.id;
        EXPECT_EQ (p->getCurrentValueAsText(), row.textAtDefault) << row.id;
        EXPECT_EQ (p->numSteps, row.numSteps) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
        EXPECT_EQ (p->getVersionHint(), 0) << row.id;
        // To the host every parameter is a plain continuous 0..1 value.
        EXPECT_EQ (p->getNormalisableRange().start, 0.0f);
        EXPECT_EQ (p->getNormalisableRange().end, 1.0f);
        EXPECT_EQ (p->getNormalisableRange().interval, 0.0f);
    }
}

TEST (ParameterSetTest, ProcessorPointersReachTheRegisteredParameters)
{
    HalvexDelayAudioProcessor processor;
    const auto& s = processor.params;
    // Lists the pointer fields in table order, so a swapped field fails at its row's id.
    const juce::AudioParameterFloatTolvane* inOrder[] { s.input,  s.stereo, s.mix,     s.feedback, s.timeA,   s.timeB,
                                                        s.mode,   s.units,  s.hpFreq,  s.lpFreq,   s.eqBoost, s.eqFreq,
                                                        s.lfoAmnt, s.lfoSped, s.chorus, s.comp };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (inOrder[i], processor.getParameters()[i]) << parameterTable[i].id;
}

TEST (ParameterSetTest, TextsAtTheEndsOfTheRangesAndBetweenChoices)
{
    HalvexDelayAudioProcessor processor;
    // Mode maps a value to position round(v × 9): 0.44 gives 3.96, position 4, the last name,
    // while 0.5 gives position 5, past the names, so empty text. Units use round(v × 5) the same
    // way.
    const std::tuple<const char*, float, const char*> cases[] {
        { "mode", 0.44f, "Pong rev." },  { "mode", 0.5f, "" },       { "mode", 0.0f, "Link A-B" },
        { "units", 0.2f, "16ths/10" },   { "units", 0.7f, "" },      { "units", 0.6f, "Msec" },
        { "time_a", 0.0f, "1 " },        { "time_a", 1.0f, "16 " },  { "time_a", 0.5f, "8 " },
        { "lfo_sped", 0.0f, "20 sec" },  { "lfo_sped", 1.0f, "4.0 Hz" },
        { "lp_freq", 0.0f, "200 Hz" },   { "input", 0.0f, "OFF" },   { "input", 1.0f, "+10.0 dB" },
        { "feedback", 1.0f, "110 %" },   { "hp_freq", 1.0f, "2.0 kHz" },
    };

    for (const auto& [id, value, expected] : cases)
        EXPECT_EQ (AsHostSees (ParameterById (processor, id)).getText (value, 0), expected) << id << " at " << value;
}

TEST (ParameterSetTest, DefaultProgramValuesShowTheSameTextsAsTheConstructorDefaults)
{
    HalvexDelayAudioProcessor processor;
    // Rounded program values must show the same text as the defaults: time_a 0.2 gives 1 + 0.2 ×
    // 15 = 4 and 0.1875 gives 3.8125, both shown as 4; mode 0.2 gives 1.8 and 2/9 gives 2, both
    // position 2.
    const std::pair<const char*, float> programValues[] {
        { "input", 0.68f }, { "feedback", 0.2727f }, { "time_a", 0.2f }, { "time_b", 0.1333f }, { "mode", 0.2f }
    };

    for (const auto& [id, value] : programValues)
    {
        auto& p = ParameterById (processor, id);
        EXPECT_EQ (AsHostSees (p).getText (value, 0), AsHostSees (p).getText (p.defaultValue, 0)) << id;
    }
}

TEST (ParameterSetTest, ChoiceListsAreKeptByTheProcessor)
{
    HalvexDelayAudioProcessor processor;
    EXPECT_EQ (processor.modeNames, (std::vector<std::string> { "Link A-B", "Stereo", "Pingpong", "Stereo rev.", "Pong rev." }));
    EXPECT_EQ (processor.unitNames, (std::vector<std::string> { "16ths", "16ths/10", "Sec", "Msec" }));
    // Each parameter's own choice names must equal the processor's list, name for name.
    EXPECT_EQ (processor.params.mode->choiceNames, processor.modeNames);
    EXPECT_EQ (processor.params.units->choiceNames, processor.unitNames);
}
} // namespace
