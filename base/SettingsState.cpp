#include "AudioProcessorTolvane.h"
#include "UserName.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <optional>
#include <string_view>

namespace juce
{

namespace
{
    String formatNormalised (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.4f", (double) value);
        return text;
    }

    String currentTimeUtc()
    {
        const std::time_t now = std::time (nullptr);
        std::tm utc {};
       #if JUCE_WINDOWS
        gmtime_s (&utc, &now);
       #else
        gmtime_r (&now, &utc);
       #endif
        char text[30] = {};
        std::strftime (text, sizeof (text), "%FT%TZ", &utc);
        return text;
    }

    String sampleRateText (double rate)
    {
        return String (std::isfinite (rate) && std::abs (rate) < 9.0e18 ? (int64) rate : (int64) 0);
    }

    /** How many continuation bytes follow a lead byte, and the range its second byte must lie
        in so that there are no overlong forms and no surrogates; none for bytes that cannot lead. */
    struct Utf8Lead
    {
        int numContinuations;
        uint8 secondLowest, secondHighest;
    };

    std::optional<Utf8Lead> utf8Lead (uint8 lead) noexcept
    {
        if (lead < 0x80)   return Utf8Lead { 0, 0x80, 0xbf };
        if (lead < 0xc2)   return std::nullopt; // continuation bytes and overlong two-byte forms
        if (lead < 0xe0)   return Utf8Lead { 1, 0x80, 0xbf };
        if (lead == 0xe0)  return Utf8Lead { 2, 0xa0, 0xbf };
        if (lead == 0xed)  return Utf8Lead { 2, 0x80, 0x9f };
        if (lead < 0xf0)   return Utf8Lead { 2, 0x80, 0xbf };
        if (lead == 0xf0)  return Utf8Lead { 3, 0x90, 0xbf };
        if (lead < 0xf4)   return Utf8Lead { 3, 0x80, 0xbf };
        if (lead == 0xf4)  return Utf8Lead { 3, 0x80, 0x8f };
        return std::nullopt;
    }

    /** Whether the text, up to `length` bytes or its first zero byte, is well-formed UTF-8.

        JUCE's reader trusts what a lead byte announces, and its two ways of stepping through
        text disagree where no continuation bytes follow: the parser counts characters one way,
        skips them the other and walks off the buffer. A character cut short at the end does the
        same, and a stray continuation byte reads as markup (0xbe as '>'). JUCE's own validity
        check compares code-point ranges only and lets such bytes through. */
    bool isWellFormedUtf8 (const char* text, int length) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8*> (text);

        for (int i = 0; i < length && bytes[i] != 0;)
        {
            if (bytes[i] < 0x80)
            {
                ++i;
                continue;
            }

            const auto lead = utf8Lead (bytes[i]);
            if (! lead.has_value() || lead->numContinuations >= length - i)
                return false;

            for (int k = 1; k <= lead->numContinuations; ++k)
            {
                const auto lowest = k == 1 ? lead->secondLowest : (uint8) 0x80;
                const auto highest = k == 1 ? lead->secondHighest : (uint8) 0xbf;
                if (bytes[i + k] < lowest || bytes[i + k] > highest)
                    return false;
            }

            i += 1 + lead->numContinuations;
        }

        return true;
    }

    /** Whether "<!DOCTYPE", in any case, comes before `length` bytes or the first zero byte. */
    bool containsDoctype (const char* text, int length) noexcept
    {
        constexpr std::string_view keyword ("<!doctype");
        const auto* end = std::find (text, text + length, '\0');
        return std::search (text, end, keyword.begin(), keyword.end(),
                            [] (char c, char k) { return std::tolower ((unsigned char) c) == k; })
               != end;
    }

    /** Whether an entity or character reference, begun with '&', is not closed by a ';' before
        `length` bytes or the first zero byte. JUCE's reader of a hexadecimal reference cut
        short by the end of the text steps over the end and reads on past it. */
    bool endsInsideAReference (const char* text, int length) noexcept
    {
        const auto* end = std::find (text, text + length, '\0');
        const auto lastAmpersand = std::find (std::make_reverse_iterator (end), std::make_reverse_iterator (text), '&');
        return lastAmpersand.base() != text && std::find (lastAmpersand.base(), end, ';') == end;
    }

    bool hasWellFormedValues (const XmlElement& element) noexcept
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto& value = element.getAttributeValue (i);
            if (! isWellFormedUtf8 (value.toRawUTF8(), (int) value.getNumBytesAsUTF8()))
                return false;
        }
        return true;
    }

    /** Reads stored bytes as copyXmlToBinary writes them; null when there is no document, or
        none that JUCE's parser can read safely.
    */
    std::unique_ptr<XmlElement> parseStoredDocument (const void* data, int sizeInBytes)
    {
        constexpr uint32 magic = 0x21324356; // "VC2!"

        if (data == nullptr || sizeInBytes < 9 || ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto storedLength = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        const int length = jmin (storedLength, sizeInBytes - 8);
        if (! isWellFormedUtf8 (bytes, length))
            return {};

        // The parser expands entities from a document type declaration without any bound: a
        // self-referencing entity overflows the stack, others loop for ever or grow fourfold
        // per level. No document of ours has a declaration.
        if (containsDoctype (bytes, length) || endsInsideAReference (bytes, length))
            return {};

        // Only the root element's tag and attributes are read. The settings element has no
        // content, and the parser recurses once per nested element and loops for ever on a
        // processing instruction followed by text.
        XmlDocument document (String::fromUTF8 (bytes, length));
        auto element = document.getDocumentElement (true);

        // A character reference the parser gives up on (more than eight digits) still yields a
        // value, and one naming no character (a surrogate, or beyond U+10FFFF) is stored as
        // bytes that are no UTF-8: either way the state would not save back as it was read.
        if (element == nullptr || document.getLastParseError().isNotEmpty() || ! hasWellFormedValues (*element))
            return {};

        return element;
    }

    /** The text with the exponent of its leading number cut to four nines where it has more
        digits: JUCE's reader multiplies the exponent up in an int, which overflows past nine
        digits, while any exponent of five digits already reads as infinity or zero. */
    String withBoundedExponent (const String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        if (*p == '+' || *p == '-')
            ++p;
        while (p.isDigit())
            ++p;
        if (*p == '.')
            for (++p; p.isDigit(); ++p) {}

        if (*p != 'e' && *p != 'E')
            return text;

        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        while (*p == '0')
            ++p;

        const auto digits = p;
        int numDigits = 0;
        while (p.isDigit() && numDigits <= 4)
        {
            ++p;
            ++numDigits;
        }

        if (numDigits <= 4)
            return text;

        return String (text.getCharPointer(), digits) + "9999";
    }

    // Nothing that does not parse as a number in 0..1 gets into a parameter.
    float normalisedValueOf (const String& text)
    {
        const auto value = (float) withBoundedExponent (text).getDoubleValue();
        return std::isnan (value) ? 0.0f : jlimit (0.0f, 1.0f, value);
    }
} // namespace

String DawNameFromHostPath (String hostPath)
{
    hostPath = hostPath.replaceCharacter ('\\', '/');

    StringArray components;
    int start = 0;
    for (int slash; (slash = hostPath.indexOfChar (start, '/')) >= 0; start = slash + 1)
        components.add (hostPath.substring (start, slash));
    if (start < hostPath.length() || hostPath.isEmpty())
        components.add (hostPath.substring (start));

    const int n = components.size();
    const int m = jmin (n / 2, n - 1);
    const int first = m >= 2 ? m : 1;

    if (n <= first)
        return {};

    return components.joinIntoString ("/", first, n - first);
}

void AudioProcessorTolvane::SetDescriptiveAttributes()
{
    // Neither the host application nor the user changes while the process runs, and some hosts
    // save at every undo step: the system is asked once.
    static const String dawName = DawNameFromHostPath (
        File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    static const String userName = GetFullUserName();

    settingsAttributes["plugin"] = getName();
    settingsAttributes["pluginversion"] = "231";
    settingsAttributes["date_modified"] = currentTimeUtc();
    settingsAttributes["daw"] = dawName;
    settingsAttributes["samplerate"] = sampleRateText (getSampleRate());
    settingsAttributes["username"] = userName;
}

void AudioProcessorTolvane::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings ("settings");

    SetDescriptiveAttributes();

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (withId->paramID, formatNormalised (withId->getValue()));
            settingsAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [name, value] : settingsAttributes)
        settings.setAttribute (name, value);

    copyXmlToBinary (settings, destData);
}

// Bytes cut short of the length they announce are read as far as they go, as JUCE's own reader
// reads them: a host that cannot be told no gets what is there.
void AudioProcessorTolvane::setStateInformation (const void* data, int sizeInBytes)
{
    ApplySettings (data, sizeInBytes);
    hostRestorePending = true;
}

// A host that can be told no is told so of bytes cut short, and nothing changes.
bool AudioProcessorTolvane::RestoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 8 || (int64) ByteOrder::littleEndianInt (addBytesToPointer (data, 4)) > (int64) sizeInBytes - 8)
        return false;

    const bool applied = ApplySettings (data, sizeInBytes);
    hostRestorePending = true;
    return applied;
}

bool AudioProcessorTolvane::ApplySettings (const void* data, int sizeInBytes)
{
    const ScopedSettingsChange change (*this);
    const auto settings = parseStoredDocument (data, sizeInBytes);
    const bool applies = settings != nullptr && settings->hasTagName ("settings");

    if (applies)
    {
        for (auto* parameter : getParameters())
        {
            auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);
            if (withId == nullptr)
                continue;

            float value = withId->getValue();
            if (settings->hasAttribute (withId->paramID))
                value = normalisedValueOf (settings->getStringAttribute (withId->paramID));
            withId->setValue (value);
        }

        settingsAttributes.clear();
        for (int i = 0; i < settings->getNumAttributes(); ++i)
        {
            const auto name = settings->getAttributeName (i);
            const auto value = settings->getAttributeValue (i);
            if (name.isNotEmpty() && value.isNotEmpty())
                settingsAttributes[name] = value;
        }
    }

    controlUpdatePending = true;
    editorRefreshPending = true;

    if (applies)
        NotifyHostOfParameterValues();

    return applies;
}

// The values are set first and announced afterwards, so that every listener reads a complete
// set. No gesture: nobody is turning a knob, and a host records no automation from this alone.
// A VST3 host restoring a project is not told (JUCE's wrapper re-reads the values itself);
// after a program load, or an LV2 restore, this is how the host's parameters catch up.
void AudioProcessorTolvane::NotifyHostOfParameterValues()
{
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

} // namespace juce
