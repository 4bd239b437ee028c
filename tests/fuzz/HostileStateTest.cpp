// Documents that JUCE's XML parser cannot read safely are refused like any unreadable state,
// or read no further than the settings element's own tag.

#include "../TestHelpers.h"
#include "HostileDocuments.h"

#include <gtest/gtest.h>

using namespace halvex::test;

namespace
{
// Each hostile document is restored over a state that was read first. The parameters and the
// stored attributes must keep the values of that first state, as with any unreadable data, and
// both pending flags must still be raised.
TEST (HostileStateTest, DocumentsTheParserCannotReadSafelyAreRefusedLikeUnreadableData)
{
    // Most cases name mix as 0.9, directly or through an entity, so a mix other than 0.3
    // afterwards shows that the document was read at least in part.
    const std::pair<const char*, std::string> cases[] {
        { "character cut short", CharacterCutShort() },
        { "stray continuation byte", StrayContinuationByte() },
        { "lead bytes without continuations", LeadBytesWithoutContinuations() },
        { "lead byte before the end", LeadByteBeforeTheEnd() },
        { "reference cut short at the end", ReferenceCutShortAtTheEnd() },
        { "reference cut short by a zero byte", std::string (R"(<settings mix="0.9" note="&#x26)") + '\0' + ";\"/>" },
        { "self-referencing entity", SelfReferencingEntity() },
        { "endless entity", EndlessEntity() },
        { "doubling entities", DoublingEntities (24) },
        { "friendly entity", FriendlyEntity() },
        { "reference of nine hexadecimal digits", R"(<settings mix="0.9" note="&#x300000000>85;"/>)" },
        { "reference of eight decimal digits", R"(<settings mix="0.9" note="&#10000000;"/>)" },
        { "reference beyond Unicode", R"(<settings mix="0.9" note="&#x110000;"/>)" },
        { "reference to a surrogate", R"(<settings mix="0.9" note="&#xD800;"/>)" },
    };

    // A fresh processor for each case keeps what one document did from showing up in the next.
    for (const auto& [label, document] : cases)
    {
        HalvexDelayAudioProcessor processor;
        // The unknown attribute keep must survive as well, so a refused document may not clear the
        // stored attributes.
        RestoreXmlText (processor, R"(<settings comp="0.4" feedback="0.5" keep="me"/>)");
        // The flags are cleared after the first restore, so the checks below see only what the
        // hostile restore raised.
        processor.controlUpdatePending = false;
        processor.editorRefreshPending = false;

        RestoreXmlText (processor, document);

        EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.3f) << label;
        EXPECT_FLOAT_EQ (processor.params.feedback->get(), 0.5f) << label;
        EXPECT_FLOAT_EQ (processor.params.comp->get(), 0.4f) << label;
        EXPECT_EQ (processor.settingsAttributes["keep"], "me") << label;
        // A refused state still asks for the controls and the editor to be brought up to date.
        EXPECT_TRUE (processor.controlUpdatePending) << label;
        EXPECT_TRUE (processor.editorRefreshPending) << label;
    }
}

// These documents hold their trouble after the root tag, or are odd but valid, and mix must still
// be read from the tag as 0.9.
TEST (HostileStateTest, TheSettingsAreReadFromTheRootTagWhateverFollowsIt)
{
    // The references to the last characters are the highest code points Unicode allows, and are
    // read, while the first test refuses the ones beyond them.
    const std::pair<const char*, std::string> cases[] {
        { "deep nesting", DeepNesting (100000) },
        { "processing instruction before text", ProcessingInstructionBeforeText() },
        { "no end tag", R"(<settings mix="0.9">)" },
        { "a few children", DeepNesting (20) },
        { "declaration and comments", R"(<?xml version="1.0" encoding="UTF-8"?> <!-- saved --> <settings mix="0.9"/>)" },
        { "predefined and numeric entities", R"(<settings mix="0.9" name="a &amp; b &#x263A;"/>)" },
        { "references to the last characters", R"(<settings mix="0.9" name="&#x10FFFF;&#xFFFD;&#xE000;&#1114111;"/>)" },
        { "multi-byte characters", "<settings mix=\"0.9\" name=\"Zo\xc3\xab \xe2\x9c\x93 \xf0\x9f\x8e\x9b\"/>" },
    };

    for (const auto& [label, document] : cases)
    {
        HalvexDelayAudioProcessor processor;
        RestoreXmlText (processor, document);
        // Only mix is checked, since it is the one setting every case gives.
        EXPECT_FLOAT_EQ (processor.params.mix->get(), 0.9f) << label;
    }
}
} // namespace
