#pragma once

// Documents that JUCE's XML parser cannot read safely, each of which crashed, hung or
// misread inside setStateInformation before it was guarded against.

#include <string>

namespace halvex::test
{

/** A four-byte character announced at the very end: the reader went past the buffer. */
inline std::string CharacterCutShort()
{
    return std::string (R"(<settings mix="0.9" note=")") + "\xf0";
}

/** 0xa2 alone reads as a quotation mark, which turned text inside a value into an attribute. */
inline std::string StrayContinuationByte()
{
    return "<settings mix=\"0.9\xa2 feedback=\"1\"/>";
}

/** Lead bytes followed by bytes that are no continuation bytes: the header parser counted its
    characters one way and skipped them the other, and ran past the end of the text. JUCE's own
    validity check passes these, since it compares code-point ranges only. */
inline std::string LeadBytesWithoutContinuations()
{
    return "<?xml version=\"1.0\" encoding=\"UT" + std::string (112, '\xed') + R"(F-8"?> <settings mix="0.9"/>)";
}

/** A two-byte character whose second byte is the end of the text. */
inline std::string LeadByteBeforeTheEnd()
{
    return std::string (R"(<settings mix="0.9"/>)") + "\xd6" + std::string (1, '\0') + "tail";
}

/** A hexadecimal character reference cut short by the end of the text: the reader stepped
    over the end and read on past it. */
inline std::string ReferenceCutShortAtTheEnd()
{
    return R"(<settings mix="0.9" note="&#x26)";
}

/** A declaration whose entity refers to itself: the parser recursed until the stack ran out.
    JUCE reads a nested entity's name from an offset given by the entity's place in the
    declaration, so the reference sits two characters in.
*/
inline std::string SelfReferencingEntity()
{
    return R"(<!DOCTYPE settings [ <!ENTITY a "xx&a;"> ]><settings mix="&a;"/>)";
}

/** Three references to a plain entity: the expansion never finished. */
inline std::string EndlessEntity()
{
    return R"(<!DOCTYPE settings [ <!ENTITY lol "lol"> <!ENTITY b "PPPP&lol;&lol;&lol;"> ]><settings mix="&b;"/>)";
}

/** Each entity holds two references to the one before: time and memory grow fourfold per
    level (24 levels, 1.6 kB: over 30 s and 400 MB). Padding puts each reference where the
    parser looks for it.
*/
inline std::string DoublingEntities (int levels)
{
    std::string declarations = R"(<!ENTITY e0 "lol">)";
    for (int level = 1, tokens = 4; level <= levels; ++level, tokens += 3)
    {
        const auto previous = "&e" + std::to_string (level - 1) + ";";
        declarations += " <!ENTITY e" + std::to_string (level) + " \"" + std::string ((size_t) tokens + 1, 'P')
                        + previous + previous + "\">";
    }
    return "<!DOCTYPE settings [ " + declarations + " ]><settings mix=\"&e" + std::to_string (levels) + ";\"/>";
}

/** A harmless declaration: still refused, since no document of ours has one. */
inline std::string FriendlyEntity()
{
    return R"(<!DOCTYPE settings [ <!ENTITY m "0.9"> ]><settings mix="&m;"/>)";
}

/** The parser recursed once per level of content (30000 levels overflowed an 8 MB stack). */
inline std::string DeepNesting (int levels)
{
    std::string text = R"(<settings mix="0.9">)";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</settings>";
}

/** The parser went back and forth over this content for ever. */
inline std::string ProcessingInstructionBeforeText()
{
    return R"(<settings mix="0.9"><?pi?>text</settings>)";
}

} // namespace halvex::test
