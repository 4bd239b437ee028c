// Writes the state fuzzer's seed corpus into the folder given as the only argument:
//   cmake --build build-asan --target halvex_fuzz_seed_writer
//   build-asan/tests/fuzz/halvex_fuzz_seed_writer tests/fuzz/corpus

#include "../TestHelpers.h"
#include "HostileDocuments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>

using namespace halvex::test;

namespace
{
// Set once by main before any Write; every seed lands as a child of it.
juce::File folder;
// Set by any write that fails: the writing goes on, so that one bad file does not stop the rest,
// and main turns this into exit code 1.
bool failed = false;

void Write (const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
        return;

    std::fprintf (stderr, "could not write %s\n", name.toRawUTF8());
    failed = true;
}

// Text seeds go through StateFromXmlText, so they are written as its state bytes; the raw-xml seed
// uses the other overload to stay bare text.
void Write (const juce::String& name, const std::string& xmlText)
{
    Write (name, StateFromXmlText (xmlText));
}

// Overwrites the four bytes at offsets 4 to 7 with `length`, least significant first: 40 becomes
// 28 00 00 00 and 0xffffffff four bytes of ff. The block is taken by value, so the caller's copy
// is untouched; it must hold at least 8 bytes.
juce::MemoryBlock WithStoredLength (juce::MemoryBlock block, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (length >> (8 * i));
    return block;
}

// The first `size` bytes, or the whole block when it is shorter.
juce::MemoryBlock Prefix (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), juce::jmin (size, block.getSize()));
}

/** A state saved after some knob turns, a restore with foreign attributes and a prepare. */
juce::MemoryBlock EditedState()
{
    HalvexDelayAudioProcessor processor;
    RestoreXmlText (processor, R"(<settings theme="dark &amp; cosy" Zed="1" version="2.0"/>)");
    // A fixed seed gives the same knob values on every run, so the edited seed does not change
    // from one run to the next.
    juce::Random random (7);
    for (auto* parameter : processor.getParameters())
        parameter->setValue (random.nextFloat());
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);
    return SaveState (processor);
}

void WriteSavedStates()
{
    HalvexDelayAudioProcessor fresh;
    Write ("saved-default", SaveState (fresh));
    Write ("saved-edited", EditedState());
}

/** Each program's document exactly as program loading hands it to setStateInformation. */
void WritePrograms()
{
    // Fifteen programs, written as program-00 to program-14 by the %02d format.
    for (int program = 0; program < 15; ++program)
    {
        HalvexDelayAudioProcessor processor;
        // A block is played first because a program request right after a restore loads nothing;
        // the program has to load for programStateBlock to hold its document.
        ProcessSilence (processor);
        processor.setCurrentProgram (program);
        Write (juce::String::formatted ("program-%02d", program), processor.programStateBlock);
    }
}

void WriteDamagedStates()
{
    // Every damaged seed starts from the same edited state, so each differs from a sound state by
    // one kind of damage.
    const auto saved = EditedState();
    const auto text = XmlTextOf (saved);

    Write ("truncated-header", Prefix (saved, 8));
    Write ("truncated-half", Prefix (saved, saved.getSize() / 2));
    Write ("truncated-tail", Prefix (saved, saved.getSize() - 12));
    Write ("truncated-final-zero", Prefix (saved, saved.getSize() - 1));
    Write ("stored-length-short", WithStoredLength (saved, 40));
    Write ("stored-length-huge", WithStoredLength (saved, 0x7fffffff));
    Write ("stored-length-negative", WithStoredLength (saved, 0xffffffff));
    Write ("stored-length-zero", WithStoredLength (saved, 0));

    auto wrongMagic = saved;
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    Write ("wrong-magic", wrongMagic);
    Write ("raw-xml", juce::MemoryBlock (text.data(), text.size()));

    auto unquoted = text;
    // Removes the quote that opens mix's value: the first '"' found after "mix=".
    unquoted.erase (unquoted.find ('"', unquoted.find ("mix=")), 1);
    Write ("damaged-quote", unquoted);

    auto flipped = saved;
    auto* bytes = static_cast<juce::uint8*> (flipped.getData());
    // Flips bits in every 37th byte from offset 40, leaving the first 40 bytes as saved; for a
    // 100-byte state that is bytes 40 and 77.
    for (size_t i = 40; i < flipped.getSize(); i += 37)
        bytes[i] ^= 0x5a;
    Write ("damaged-bytes", flipped);

    auto withZero = text;
    // std::string keeps its length, so the zero goes into the file in the middle of the text, in
    // place of the first letter of the first "feedback".
    withZero[withZero.find ("feedback")] = '\0';
    Write ("embedded-zero", withZero);
}

void WriteOddDocuments()
{
    Write ("non-utf8", std::string ("<settings mix=\"0.5\xff\" name=\"\xc0\x80\xed\xa0\x80\x80\" "
                                    "caf\xc3\xa9=\"Zo\xc3\xab \xe2\x9c\x93\" \xfe\xfe=\"1\"/>"));
    Write ("entities", R"(<settings mix="&#x30;.&#57;" note="&lt;&amp;&gt;&quot;&apos;&#0;&#xffffffff;&#999999999999;" />)");
    Write ("other-root", R"(<preset mix="0.9" feedback="1"/>)");
    Write ("capital-root", R"(<SETTINGS mix="0.9" input="2" stereo="-1" feedback="abc" comp="nan"/>)");
    Write ("comments-and-children", R"(<?xml version="1.0"?><!-- a --><settings mix="0.9"><child a="1"/>text<![CDATA[<x>]]></settings>)");

    std::string many = "<settings";
    // Three hundred extra attributes, extra0="0" to extra299="2093", then mix given twice.
    for (int i = 0; i < 300; ++i)
        many += " extra" + std::to_string (i) + "=\"" + std::to_string (i * 7) + "\"";
    Write ("many-attributes", many + " mix=\"0.1\" mix=\"0.2\"/>");

    Write ("character-cut-short", CharacterCutShort());
    Write ("stray-continuation-byte", StrayContinuationByte());
    Write ("lead-bytes-without-continuations", LeadBytesWithoutContinuations());
    Write ("lead-byte-before-the-end", LeadByteBeforeTheEnd());
    Write ("reference-cut-short-at-the-end", ReferenceCutShortAtTheEnd());
    Write ("processing-instruction-before-text", ProcessingInstructionBeforeText());
    Write ("deep-nesting", DeepNesting (1000));
    Write ("dtd-friendly", FriendlyEntity());
    Write ("dtd-self-reference", SelfReferencingEntity());
    Write ("dtd-endless", EndlessEntity());
    Write ("dtd-doubling", DoublingEntities (24));
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: halvex_fuzz_seed_writer FOLDER\n");
        return 2;
    }

    // A relative folder is taken from the current working directory.
    folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "could not create %s\n", argv[1]);
        return 1;
    }

    WriteSavedStates();
    WritePrograms();
    WriteDamagedStates();
    WriteOddDocuments();
    // All seeds are attempted even after a failed write; any failure gives exit code 1.
    return failed ? 1 : 0;
}
