/*
 * Tests the fifteen factory programs of the delay processor: their names and order, that each
 * program's settings text sets all sixteen parameters, and when a setCurrentProgram request loads
 * a program and when it only remembers the index. Select plays a block of silence before its
 * request, so the request comes to a processor whose engine has already run. The restore tests
 * expect a request right after a host restore to keep the restored values, except under the LV2
 * wrapper. Other tests check that a load reports every value to the host without gestures, and
 * that a base with no programs offers one fallback program.
 */
#include "BareEffect.h"
#include "HostView.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace halvex::test;

namespace
{
// The expected names in index order; entry i is compared with getProgramName (i) and also labels
// each failure message.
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

        // The settings text is a run of name="value" attributes (see the stored form below), so it
        // is wrapped in an element to parse it; attribute i is compared with parameter i, so the
        // text's order must match the parameter order.
        const auto document = juce::parseXML ("<settings " + processor.programs[(size_t) program].settings + "/>");
        ASSERT_NE (document, nullptr) << programNames[program];
        // Exactly sixteen attributes: none missing and none extra.
        ASSERT_EQ (document->getNumAttributes(), 16) << programNames[program];

        for (int i = 0; i < 16; ++i)
        {
            // The test reads paramID and get() through this cast, so all sixteen parameters must
            // be of this type.
            auto* p = dynamic_cast<juce::AudioParameterFloatTolvane*> (processor.getParameters()[i]);
            EXPECT_EQ (document->getAttributeName (i), p->paramID) << programNames[program];
            EXPECT_FLOAT_EQ (p->get(), (float) document->getAttributeValue (i).getDoubleValue())
                << programNames[program] << " " << p->paramID;
        }
        // After a load the test expects the index recorded and both pending flags raised.
        EXPECT_EQ (processor.lastLoadedProgram, program);
        EXPECT_TRUE (processor.controlUpdatePending);
        EXPECT_TRUE (processor.editorRefreshPending);
    }
}

TEST (FactoryProgramsTest, SettingsTextsHaveTheStoredForm)
{
    HalvexDelayAudioProcessor processor;
    // Each value has four decimals and a space after it, and the text begins with a space, in
    // parameter order.
    EXPECT_EQ (processor.programs[0].settings,
               R"( input="0.6800" stereo="0.7000" mix="0.3000" feedback="0.2727" time_a="0.2000" time_b="0.1333" )"
               R"(mode="0.2000" units="0.0000" hp_freq="0.0000" lp_freq="1.0000" eq_boost="0.5000" eq_freq="0.5000" )"
               R"(lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.0000" comp="0.0000" )");
}

TEST (FactoryProgramsTest, RequestsLoadWhateverTheEngineIsDoing)
{
    HalvexDelayAudioProcessor processor;

    // Before any audio, with the first update still pending.
    processor.editorRefreshPending = false;
    // The flag was cleared just above, so the check below shows that this load raised it again.
    processor.setCurrentProgram (4);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_TRUE (processor.editorRefreshPending);
    // 0.2 is the mix of program 4, "Dub Reggae 1".
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
    EXPECT_EQ (processor.lastLoadedProgram, 4);

    // While the low-pass glides from "Dub Reggae 1"'s 0.5 to "Bass Echo 1"'s 0.19.
    ProcessSilence (processor, 64);
    processor.setCurrentProgram (1);
    ProcessSilence (processor, 64);
    // Guards the premise: if the glide ended within these 64 frames, the next request would not
    // test a load while an update is pending.
    ASSERT_TRUE (processor.controlUpdatePending) << "the low-pass should still be gliding";
    processor.setCurrentProgram (9);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.12f);

    // Right after another program, and right after preparation.
    processor.setCurrentProgram (5);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.25f);
    // Preparation comes between two requests, and the load must still happen right after it.
    processor.prepareToPlay (44100.0, 512);
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.75f);
    EXPECT_EQ (processor.lastLoadedProgram, 6);
}

TEST (FactoryProgramsTest, ARequestRightAfterAHostRestoreKeepsTheRestoredSettings)
{
    HalvexDelayAudioProcessor processor;
    ProcessSilence (processor, 64);
    RestoreXmlText (processor, R"(<settings mix="0.9100" feedback="0.0500"/>)");

    // The host's echo of its program parameter: remembered, not loaded.
    processor.setCurrentProgram (4);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    // -1 means nothing has been loaded since the restore.
    EXPECT_EQ (processor.lastLoadedProgram, -1);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.91f);

    // A block of no frames plays nothing of the restored state.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block of zero frames must not count as playing the restored state, so the same request
    // below is still only remembered.
    processor.processBlock (empty, midi);
    processor.setCurrentProgram (4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.91f);

    // One frame is enough: after it, the same request loads program 4 and mix falls to its 0.2.
    ProcessSilence (processor, 1);
    processor.setCurrentProgram (4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
    EXPECT_EQ (processor.lastLoadedProgram, 4);

    // A program load is not a restore by the host: the next request loads at once.
    processor.setCurrentProgram (5);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.25f);
}

TEST (FactoryProgramsTest, AnLv2PresetRightAfterARestoreLoads)
{
    // LV2 has no program parameter to echo; a program comes as a preset the host restores.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    HalvexDelayAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_LV2);

    RestoreXmlText (processor, R"(<settings mix="0.9100"/>)");
    processor.setCurrentProgram (4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
}

TEST (FactoryProgramsTest, ALoadedProgramTellsTheHostEveryValueWithoutAGesture)
{
    HalvexDelayAudioProcessor processor;
    HostSpy host (processor);
    const auto before = SaveState (processor);

    processor.setCurrentProgram (13);

    // One change per parameter, in index order, each carrying the value the parameter holds after
    // the load.
    ASSERT_EQ (host.changes.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (host.changes[i].index, (int) i);
        EXPECT_EQ (host.changes[i].value, processor.getParameters()[(int) i]->getValue()) << i;
    }
    EXPECT_FLOAT_EQ (processor.params.eqFreq->get(), 1.0f);
    // The host sees the values with no begin or end gesture around them.
    EXPECT_EQ (host.gestures, 0);

    // A request that loads nothing tells the host nothing.
    host.changes.clear();
    // Program 13 is already loaded, so this request loads nothing and the spy must hear nothing.
    processor.setCurrentProgram (13);
    EXPECT_TRUE (host.changes.empty());
}

TEST (FactoryProgramsTest, RequestingTheLoadedProgramAgainKeepsTheUsersChanges)
{
    HalvexDelayAudioProcessor processor;
    Select (processor, 4);
    processor.params.mix->setValueNotifyingHost (0.9f);

    // Requesting the loaded program again keeps the user's 0.9; only a switch to another program
    // and back reloads program 4's 0.2.
    Select (processor, 4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f);

    Select (processor, 5);
    Select (processor, 4);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.2f);
}

TEST (FactoryProgramsTest, ProgramZeroLoadsOnItsFirstRequest)
{
    HalvexDelayAudioProcessor processor;
    // Program 0 is current from the start, yet its first request still loads it; 0.68 and 0.2 are
    // input and time_a in its stored text.
    Select (processor, 0);
    EXPECT_FLOAT_EQ (processor.params.input->get(), 0.68f);
    EXPECT_FLOAT_EQ (processor.params.timeA->get(), 0.2f);
}

TEST (FactoryProgramsTest, ALoadedProgramReplacesForeignAttributesOfAnEarlierRestore)
{
    HalvexDelayAudioProcessor processor;
    RestoreXmlText (processor, R"(<settings foo="bar" mix="0.5"/>)");
    // The unknown attribute from the restore is kept until a program load replaces the whole set
    // with the program's sixteen.
    ASSERT_EQ (processor.settingsAttributes.count ("foo"), 1u);

    Select (processor, 3);
    EXPECT_EQ (processor.settingsAttributes.count ("foo"), 0u);
    EXPECT_EQ (processor.settingsAttributes.size(), 16u);
    // The saved state must not carry the foreign attribute either.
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
    // Out of range on both sides: the current program stays 0, and the name lookups return empty
    // strings.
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
    // The fallback program is never loaded, so nothing is recorded as loaded.
    EXPECT_EQ (processor.lastLoadedProgram, -1);
}
} // namespace
