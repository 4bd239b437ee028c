#include "BareEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace halvex::test;

namespace
{
const char* const programNames[] { "Default",
                                   "Bass Echo 1",
                                   "Bass Echo 2",
                                   "Bright Slap-back",
                                   "Dub Reggae 1",
                                   "Dub Reggae 2",
                                   "Haunted House",
                                   "Hello Mr Spring Man",
                                   "Hihat Confuser",
                                   "Howling Monster",
                                   "Late At The Party",
                                   "Retro Reverb",
                                   "Signal Delay 1 Beat",
                                   "Spacy Modulator",
                                   "Warm Overdrive" };

/** Selects a program the way a host with a running engine does. */
void Select (HalvexDelayAudioProcessor& processor, int index)
{
    ProcessSilence (processor);
    processor.setCurrentProgram (index);
}

TEST (FactoryProgramsTest, ListsFifteenProgramsByNameInOrder)
{
    HalvexDelayAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (processor.getProgramName (i), programNames[i]) << i;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (FactoryProgramsTest, EveryProgramSetsAllSixteenParametersFromItsText)
{
    for (int program = 0; program < 15; ++program)
    {
        HalvexDelayAudioProcessor processor;
        Select (processor, program);

        const auto document = juce::parseXML ("<settings " + processor.programs[(size_t) program].settings + "/>");
        ASSERT_NE (document, nullptr) << programNames[program];
        ASSERT_EQ (document->getNumAttributes(), 16) << programNames[program];

        for (int i = 0; i < 16; ++i)
        {
            auto* p = dynamic_cast<juce::AudioParameterFloatTolvane*> (processor.getParameters()[i]);
            EXPECT_EQ (document->getAttributeName (i), p->paramID) << programNames[program];
            EXPECT_FLOAT_EQ (p->get(), (float) document->getAttributeValue (i).getDoubleValue())
                << programNames[program] << " " << p->paramID;
        }
        EXPECT_EQ (processor.lastLoadedProgram, program);
        EXPECT_TRUE (processor.controlUpdatePending);
        EXPECT_TRUE (processor.editorRefreshPending);
    }
}

TEST (FactoryProgramsTest, SettingsTextsHaveTheStoredForm)
{
    HalvexDelayAudioProcessor processor;
    EXPECT_EQ (processor.programs[0].settings,
               R"( input="0.6800" stereo="0.7000" mix="0.3000" feedback="0.2727" time_a="0.2000" time_b="0.1333" )"
               R"(mode="0.2000" units="0.0000" hp_freq="0.0000" lp_freq="1.0000" eq_boost="0.5000" eq_freq="0.5000" )"
               R"(lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.0000" comp="0.0000" )");
}

TEST (FactoryProgramsTest, RequestsBeforeTheEngineRanAreOnlyRemembered)
{
    HalvexDelayAudioProcessor processor;
    processor.editorRefreshPending = false;
    processor.setCurrentProgram (4);

    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_TRUE (processor.editorRefreshPending);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.3f);
    EXPECT_EQ (processor.lastLoadedProgram, -1);

    Select (processor, 4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
    EXPECT_EQ (processor.lastLoadedProgram, 4);
}

TEST (FactoryProgramsTest, RequestsWhileAnUpdateIsPendingAreNotLoadedLater)
{
    HalvexDelayAudioProcessor processor;
    ProcessSilence (processor);
    processor.prepareToPlay (44100.0, 512);
    processor.setCurrentProgram (9);
    ProcessSilence (processor);

    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.3f);
}

TEST (FactoryProgramsTest, RequestingTheLoadedProgramAgainKeepsTheUsersChanges)
{
    HalvexDelayAudioProcessor processor;
    Select (processor, 4);
    processor.params.mix->setValueNotifyingHost (0.9f);

    Select (processor, 4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f);

    Select (processor, 5);
    Select (processor, 4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
}

TEST (FactoryProgramsTest, ProgramZeroLoadsOnItsFirstRequest)
{
    HalvexDelayAudioProcessor processor;
    Select (processor, 0);
    EXPECT_FLOAT_EQ (processor.params.input->get(), 0.68f);
    EXPECT_FLOAT_EQ (processor.params.timeA->get(), 0.2f);
}

TEST (FactoryProgramsTest, ALoadedProgramReplacesForeignAttributesOfAnEarlierRestore)
{
    HalvexDelayAudioProcessor processor;
    RestoreXmlText (processor, R"(<settings foo="bar" mix="0.5"/>)");
    ASSERT_EQ (processor.settingsAttributes.count ("foo"), 1u);

    Select (processor, 3);
    EXPECT_EQ (processor.settingsAttributes.count ("foo"), 0u);
    EXPECT_EQ (processor.settingsAttributes.size(), 16u);
    EXPECT_EQ (XmlTextOf (SaveState (processor)).find ("foo="), std::string::npos);
}

TEST (FactoryProgramsTest, WarmOverdriveIsAllWetWithoutFeedback)
{
    HalvexDelayAudioProcessor processor;
    Select (processor, 14);
    EXPECT_EQ (processor.params.feedback->get(), 0.0f);
    EXPECT_EQ (processor.params.timeA->get(), 0.0f);
    EXPECT_EQ (processor.params.timeB->get(), 0.0f);
    EXPECT_EQ (processor.params.mix->get(), 1.0f);
}

TEST (FactoryProgramsTest, NamesCannotBeChangedAndBadIndicesAreIgnored)
{
    HalvexDelayAudioProcessor processor;
    for (int i = 0; i < 15; ++i)
        processor.changeProgramName (i, "Renamed");
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (processor.getProgramName (i), programNames[i]);

    ProcessSilence (processor);
    processor.setCurrentProgram (15);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (15), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}

/** A processor that registers no programs gets the fallback "Default" and never loads it. */
TEST (FactoryProgramsTest, ABaseWithoutProgramsOffersOneFallbackProgram)
{
    BareEffect processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.programs.size(), 1u);

    ProcessSilence (processor);
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.lastLoadedProgram, -1);
}
} // namespace
