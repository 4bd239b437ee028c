/*
 * Tests how processor state is saved and restored. The state is a binary wrapper around an XML
 * settings document whose parameter attributes come in a fixed order with four decimals each.
 * Values read back are parsed leniently and clamped, foreign attributes are carried through round
 * trips, and damaged or foreign data is refused. Most tests go through SaveState, XmlTextOf and
 * RestoreXmlText, which build or unwrap the magic, length, text and trailing zero. A restore sets
 * controlUpdatePending and editorRefreshPending even when nothing is applied. A successful restore
 * reports all sixteen parameters to the host.
 */
#include "../base/UserName.h"
#include "TestHelpers.h"

#include "HostView.h"

#include <gtest/gtest.h>

#include <regex>

using namespace halvex::test;

namespace
{
// The sixteen parameter ids, in the order getParameters returns them and the saved document lists
// them. They label failures by index.
const char* const parameterIds[] { "input",    "stereo",   "mix",     "feedback", "time_a",   "time_b",
                                   "mode",     "units",    "hp_freq", "lp_freq",  "eq_boost", "eq_freq",
                                   "lfo_amnt", "lfo_sped", "chorus",  "comp" };

// Blanks the date_modified value so that two saves made at different seconds can be compared as
// text.
std::string WithoutDate (std::string text)
{
    return std::regex_replace (text, std::regex (R"(date_modified="[^"]*")"), "date_modified=\"\"");
}

TEST (SettingsStateTest, SavesTheDocumentInTheXmlInBinaryWrapper)
{
    HalvexDelayAudioProcessor processor;
    const auto block = SaveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Nine bytes is the least a valid block can hold: four for the magic, four for the length and
    // one for the closing zero.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length is little-endian and counts only the XML text. It must equal the block size minus
    // the eight-byte header and the trailing zero.
    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (storedLength, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Reading from offset 8 as a C string stops at the first zero. A match with the stored length
    // therefore shows there is no zero inside the text.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8).size(), storedLength);
}

TEST (SettingsStateTest, WritesParametersInOrderWithFourDecimalsThenKeptEntriesByName)
{
    HalvexDelayAudioProcessor processor;
    const auto text = XmlTextOf (SaveState (processor));

    const std::string expectedStart =
        R"(<?xml version="1.0" encoding="UTF-8"?> <settings input="0.6813" stereo="0.7000" mix="0.3000" )"
        R"(feedback="0.2727" time_a="0.1875" time_b="0.1250" mode="0.2222" units="0.0000" hp_freq="0.0000" )"
        R"(lp_freq="1.0000" eq_boost="0.5000" eq_freq="0.5000" lfo_amnt="0.0000" lfo_sped="0.5000" )"
        R"(chorus="0.0000" comp="0.0000" date_modified=")";
    // Parameters come first, in declaration order, with four decimals each. The values are the
    // constructor defaults, such as 0.6813 for input.
    EXPECT_EQ (text.substr (0, expectedStart.size()), expectedStart);

    // After the date, the remaining attributes follow in name order. Only the quoting of daw and
    // username is checked, because their values vary by machine. samplerate is 0 because nothing
    // has set a rate yet.
    const std::regex rest (R"(date_modified="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ" daw="[^"]*" )"
                           R"(plugin="TolVANE Halvex Delay" pluginversion="231" samplerate="0" username="[^"]*"/>$)");
    EXPECT_TRUE (std::regex_search (text, rest)) << text;
}

TEST (SettingsStateTest, FormatsValuesAsPrintfDoesIncludingExactHalves)
{
    HalvexDelayAudioProcessor processor;
    AsHostSees (*processor.params.input).setValue (0.5f);
    AsHostSees (*processor.params.mix).setValue (1.0f / 32.0f); // 0.03125 exactly: printf rounds to even
    // 0.99996 rounds up at the fourth decimal and carries to 1.0000.
    AsHostSees (*processor.params.comp).setValue (0.99996f);
    const auto text = XmlTextOf (SaveState (processor));

    EXPECT_NE (text.find (R"(input="0.5000")"), std::string::npos);
    EXPECT_NE (text.find (R"(mix="0.0312")"), std::string::npos);
    EXPECT_NE (text.find (R"(comp="1.0000")"), std::string::npos);
}

TEST (SettingsStateTest, RecordsTheSampleRateAndTheUserName)
{
    HalvexDelayAudioProcessor processor;
    // A rate of 44100.9 is written as 44100, so the fraction is cut off rather than rounded.
    processor.setPlayConfigDetails (2, 2, 44100.9, 512);
    const auto text = XmlTextOf (SaveState (processor));

    EXPECT_NE (text.find (R"(samplerate="44100")"), std::string::npos);
    const auto userName = juce::GetFullUserName();
    EXPECT_NE (text.find ("username=\"" + userName.toStdString() + "\""), std::string::npos);
}

TEST (SettingsStateTest, SavingTwiceDiffersAtMostInTheDate)
{
    HalvexDelayAudioProcessor processor;
    const auto first = XmlTextOf (SaveState (processor));
    const auto second = XmlTextOf (SaveState (processor));
    EXPECT_EQ (WithoutDate (first), WithoutDate (second));
}

TEST (SettingsStateTest, RestoringIntoAFreshInstanceGivesEveryValueRoundedToFourDecimals)
{
    HalvexDelayAudioProcessor source;
    juce::Random random (42);
    for (auto* p : source.getParameters())
        p->setValue (random.nextFloat());
    const auto block = SaveState (source);

    HalvexDelayAudioProcessor restored;
    // Both flags are cleared first so that the checks below show the restore itself raised them.
    restored.controlUpdatePending = false;
    restored.editorRefreshPending = false;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (int i = 0; i < 16; ++i)
    {
        const float saved = source.getParameters()[i]->getValue();
        // For example, a saved 0.123456 becomes 1234.56, then rounds to 1235, giving 0.1235. The
        // restored value must be within one millionth of that.
        const float expected = (float) (std::round ((double) saved * 10000.0) / 10000.0);
        EXPECT_NEAR (restored.getParameters()[i]->getValue(), expected, 1.0e-6f) << parameterIds[i];
    }
    EXPECT_TRUE (restored.controlUpdatePending);
    EXPECT_TRUE (restored.editorRefreshPending);
    // Saving the restored instance must give the same text as the source, because the rounded
    // values print the same to four decimals.
    EXPECT_EQ (WithoutDate (XmlTextOf (SaveState (restored))), WithoutDate (XmlTextOf (SaveState (source))));
}

TEST (SettingsStateTest, ReadsNumbersLenientlyAndClampsThemIntoRange)
{
    // Each stored text is read into input alone. Above 1 clamps to 1 and below 0 to 0. Text with
    // no number, and nan, give 0. Leading spaces are skipped and trailing junk is ignored, so
    // 0.5abc gives 0.5.
    const std::pair<const char*, float> cases[] {
        { "2", 1.0f },     { "-1", 0.0f },    { "abc", 0.0f }, { "", 0.0f },     { "  0.25", 0.25f },
        { "0.5abc", 0.5f }, { "1e999", 1.0f }, { "nan", 0.0f }, { "0.12345", 0.12345f },
        // Exponents too long for an int: infinity or zero, as shorter ones already are.
        { "1e99999999999999", 1.0f }, { "5e-99999999999", 0.0f }, { "0.5e+000000000000000000", 0.5f },
        { "25e-0000000000002", 0.25f },
    };

    for (const auto& [stored, expected] : cases)
    {
        // Each case gets a fresh processor, so a failed case leaves no value behind for the next
        // one.
        HalvexDelayAudioProcessor processor;
        RestoreXmlText (processor, std::string (R"(<settings input=")") + stored + R"("/>)");
        EXPECT_FLOAT_EQ (processor.params.input->get(), expected) << "input=\"" << stored << "\"";
    }
}

TEST (SettingsStateTest, MissingAttributesLeaveTheirParametersAlone)
{
    HalvexDelayAudioProcessor processor;
    AsHostSees (*processor.params.comp).setValue (0.4f);
    RestoreXmlText (processor, R"(<settings mix="0.9"/>)");
    // comp was not named in the document, so it keeps 0.4.
    EXPECT_FLOAT_EQ (processor.params.comp->get(), 0.4f);
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f);
}

TEST (SettingsStateTest, IdsMatchExactlyAndTheFirstDuplicateWins)
{
    HalvexDelayAudioProcessor processor;
    // MIX differs in case from mix and is ignored, leaving the default 0.3. Of the two chorus
    // attributes, only the first, 0.25, is applied.
    RestoreXmlText (processor, R"(<settings MIX="0.9" chorus="0.25" chorus="0.75"/>)");
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.3f);
    EXPECT_FLOAT_EQ (processor.params.chorus->get(), 0.25f);
}

TEST (SettingsStateTest, CarriesForeignAttributesThroughSaveAndRestoreInCodePointOrder)
{
    HalvexDelayAudioProcessor processor;
    // foo and Zed are not parameters, yet they are kept and written back on save. The empty
    // attribute is dropped.
    RestoreXmlText (processor, R"(<settings foo="bar &amp; baz" Zed="1" empty="" mix="0.5"/>)");

    // Three rounds of save and restore show that kept attributes neither vanish nor double, and
    // that the ampersand is escaped again each time.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        const auto saved = SaveState (processor);
        const auto text = XmlTextOf (saved);
        // Upper case sorts before lower case; empty values are not kept.
        const std::regex order (R"(comp="0.0000" Zed="1" date_modified="[^"]*" daw="[^"]*" foo="bar &amp; baz" plugin=")");
        EXPECT_TRUE (std::regex_search (text, order)) << text;
        EXPECT_EQ (text.find ("empty="), std::string::npos);

        HalvexDelayAudioProcessor next;
        next.setStateInformation (saved.getData(), (int) saved.getSize());
        // The stored map holds the unescaped text.
        EXPECT_EQ (next.settingsAttributes["foo"], "bar & baz");
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
    }
}

TEST (SettingsStateTest, RootNameIsMatchedIgnoringCaseAndOtherRootsApplyNothing)
{
    HalvexDelayAudioProcessor capitals;
    // The root name matches in any case, so SETTINGS still applies mix.
    RestoreXmlText (capitals, R"(<SETTINGS mix="0.9"/>)");
    EXPECT_FLOAT_EQ (capitals.params.mix->get(), 0.9f);

    HalvexDelayAudioProcessor other;
    other.controlUpdatePending = false;
    other.editorRefreshPending = false;
    // A different root applies nothing and leaves mix at 0.3, yet both flags are still raised.
    RestoreXmlText (other, R"(<preset mix="0.9"/>)");
    EXPECT_FLOAT_EQ (other.params.mix->get(), 0.3f);
    EXPECT_TRUE (other.controlUpdatePending);
    EXPECT_TRUE (other.editorRefreshPending);
}

TEST (SettingsStateTest, DamagedDataAppliesNothingAndKeepsEarlierAttributes)
{
    const auto good = StateFromXmlText (R"(<settings mix="0.9"/>)");
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Writes a new little-endian length into a copy of the good block, leaving the text and the
    // closing zero as they were.
    auto withLength = [&] (uint32_t length)
    {
        juce::MemoryBlock block (good);
        auto* lengthBytes = static_cast<unsigned char*> (block.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            lengthBytes[i] = (unsigned char) (length >> (8 * i));
        return block;
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Every case must be refused: too short for the header, empty, bad magic, zero length, a
    // length with its top bit set, text that does not parse, and XML cut short.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "8 bytes", juce::MemoryBlock (goodBytes, 8) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", wrongMagic },
        { "length 0", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "not XML", StateFromXmlText ("this is not xml") },
        { "truncated XML", StateFromXmlText (R"(<settings mix="0.9)") },
    };

    for (const auto& [label, block] : cases)
    {
        HalvexDelayAudioProcessor processor;
        // A foreign attribute is restored first so that each case can show a failed restore keeps
        // it.
        RestoreXmlText (processor, R"(<settings keep="me"/>)");
        processor.controlUpdatePending = false;
        processor.editorRefreshPending = false;

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.3f) << label;
        EXPECT_EQ (processor.settingsAttributes["keep"], "me") << label;
        EXPECT_TRUE (processor.controlUpdatePending) << label;
        EXPECT_TRUE (processor.editorRefreshPending) << label;
    }
}

TEST (SettingsStateTest, ARestoreTellsTheHostEveryValueAndUnreadableDataTellsItNothing)
{
    HalvexDelayAudioProcessor processor;
    HostSpy host (processor);

    RestoreXmlText (processor, R"(<settings mix="0.9100" comp="0.2500"/>)");
    // There is one change per parameter, in parameter order, each carrying the value the parameter
    // now holds. Index 2 is mix and index 15 is comp, as in parameterIds.
    ASSERT_EQ (host.changes.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (host.changes[i].value, processor.getParameters()[(int) i]->getValue()) << parameterIds[i];
    EXPECT_FLOAT_EQ (host.changes[2].value, 0.91f);
    EXPECT_FLOAT_EQ (host.changes[15].value, 0.25f);
    // The count of gestures stays at zero through a restore.
    EXPECT_EQ (host.gestures, 0);

    host.changes.clear();
    RestoreXmlText (processor, R"(<preset mix="0.5"/>)");
    // A root that does not match reports nothing to the host.
    EXPECT_TRUE (host.changes.empty());
}

TEST (SettingsStateTest, AStoredLengthBeyondTheDataIsCutToWhatIsThere)
{
    auto block = StateFromXmlText (R"(<settings mix="0.9"/>)");
    auto* lengthBytes = static_cast<unsigned char*> (block.getData()) + 4;
    // Setting the two low bytes to 0xff makes the stored length far larger than the text. mix is
    // still applied, so the reader uses only the bytes actually present.
    lengthBytes[0] = 0xff;
    lengthBytes[1] = 0xff;

    HalvexDelayAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f);
}

TEST (DawNameTest, KeepsTheTailOfTheHostPath)
{
    // The expected tails cover a Windows path given back with forward slashes, a doubled slash, a
    // trailing slash, and names with no separator or only a slash, which give nothing.
    const std::pair<const char*, const char*> cases[] {
        { "/Applications/Host.app/Contents/MacOS/Host", "Contents/MacOS/Host" },
        { "/usr/bin/host", "bin/host" },
        { "/host", "host" },
        { "/a/b/c/d/e/f/g", "d/e/f/g" },
        { R"(C:\Program Files\Host\host.exe)", "Host/host.exe" },
        { "/usr//host", "/host" },
        { "/usr/bin/", "usr/bin" },
        { "host", "" },
        { "", "" },
        { "/", "" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (juce::DawNameFromHostPath (path), expected) << path;
}
} // namespace
