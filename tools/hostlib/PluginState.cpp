#include "PluginState.h"

#include "HostError.h"

#include <cstring>

namespace halvex::host
{
namespace
{
//==============================================================================
// VST3: JUCE's host saves an XML element "VST3PluginState" whose child "IComponent" holds
// the component's stream in base64. A JUCE plug-in's stream is its own bytes followed by
// its wrapper's private data: int64 0, the data, its int64 size, "JUCEPrivateData".
constexpr const char* vst3StateTag = "VST3PluginState";
constexpr const char* vst3ComponentTag = "IComponent";
constexpr const char* jucePrivateDataMagic = "JUCEPrivateData";

juce::MemoryBlock WithoutJucePrivateData (const juce::MemoryBlock& stream)
{
    const auto magicSize = std::strlen (jucePrivateDataMagic);
    const auto size = stream.getSize();

    if (size < magicSize + 2 * sizeof (juce::uint64))
        return stream;

    const auto* bytes = static_cast<const char*> (stream.getData());

    if (std::memcmp (bytes + size - magicSize, jucePrivateDataMagic, magicSize) != 0)
        return stream;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (privateSize), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    const auto trailerSize = privateSize + magicSize + 2 * sizeof (juce::uint64);

    if (trailerSize > size)
        return stream;

    return { bytes, (size_t) (size - trailerSize) };
}

juce::MemoryBlock ExtractVst3 (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = xml != nullptr && xml->hasTagName (vst3StateTag) ? xml->getChildByName (vst3ComponentTag)
                                                                        : nullptr;
    juce::MemoryBlock stream;

    if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText()))
        throw HostError ("the VST3 host state holds no component state");

    return WithoutJucePrivateData (stream);
}

juce::MemoryBlock WrapVst3 (const juce::MemoryBlock& pluginState)
{
    // Without private data the wrapper hands every byte to the plug-in, and with no
    // controller state the host leaves the controller to follow the component.
    juce::XmlElement state (vst3StateTag);
    state.createNewChildElement (vst3ComponentTag)->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

//==============================================================================
// LV2: JUCE's host saves the lilv state as Turtle text, in which a JUCE plug-in keeps its
// bytes as one base64 string under the property <plug-in URI:StateString>.
constexpr const char* lv2StateKeySuffix = ":StateString>";

/** The range of the base64 text in the Turtle text, or an empty range. */
juce::Range<int> FindLv2StateString (const juce::String& turtle)
{
    const auto key = turtle.indexOf (lv2StateKeySuffix);

    if (key < 0)
        return {};

    const auto open = turtle.indexOfChar (key, '"');

    if (open < 0 || turtle.substring (key + (int) std::strlen (lv2StateKeySuffix), open).trim().isNotEmpty())
        return {};

    const auto close = turtle.indexOfChar (open + 1, '"');
    return close > open ? juce::Range<int> (open + 1, close) : juce::Range<int>();
}

juce::String Lv2Text (const juce::MemoryBlock& hostState)
{
    return juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), (int) hostState.getSize());
}

juce::MemoryBlock ExtractLv2 (const juce::MemoryBlock& hostState)
{
    const auto turtle = Lv2Text (hostState);
    const auto range = FindLv2StateString (turtle);
    juce::MemoryBlock bytes;

    if (range.isEmpty() || ! bytes.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd())))
        throw HostError ("the LV2 host state holds no plug-in state string");

    return bytes;
}

juce::MemoryBlock WrapLv2 (const juce::MemoryBlock& pluginState, const juce::MemoryBlock& currentHostState)
{
    const auto turtle = Lv2Text (currentHostState);
    const auto range = FindLv2StateString (turtle);

    if (range.isEmpty())
        throw HostError ("the LV2 host state holds no plug-in state string");

    const auto replaced = turtle.replaceSection (range.getStart(), range.getLength(), pluginState.toBase64Encoding());
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}
} // namespace

//==============================================================================
juce::MemoryBlock ExtractPluginState (const juce::String& formatName, const juce::MemoryBlock& hostState)
{
    if (formatName == "VST3")
        return ExtractVst3 (hostState);

    if (formatName == "LV2")
        return ExtractLv2 (hostState);

    throw HostError ("no state support for the " + formatName.toStdString() + " format");
}

juce::MemoryBlock WrapPluginState (const juce::String& formatName,
                                   const juce::MemoryBlock& pluginState,
                                   const juce::MemoryBlock& currentHostState)
{
    if (formatName == "VST3")
        return WrapVst3 (pluginState);

    if (formatName == "LV2")
        return WrapLv2 (pluginState, currentHostState);

    throw HostError ("no state support for the " + formatName.toStdString() + " format");
}

std::unique_ptr<juce::XmlElement> ReadSettingsDocument (const juce::MemoryBlock& pluginState)
{
    return juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
}

} // namespace halvex::host
