#include "AudioProcessorTolvane.h"
#include "UserName.h"

#include <cmath>
#include <cstdio>
#include <ctime>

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

    // Nothing that does not parse as a number in 0..1 gets into a parameter.
    float normalisedValueOf (const String& text)
    {
        const auto value = (float) text.getDoubleValue();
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
    settingsAttributes["plugin"] = getName();
    settingsAttributes["pluginversion"] = "231";
    settingsAttributes["date_modified"] = currentTimeUtc();
    settingsAttributes["daw"] = DawNameFromHostPath (
        File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    settingsAttributes["samplerate"] = sampleRateText (getSampleRate());
    settingsAttributes["username"] = GetFullUserName();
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

void AudioProcessorTolvane::setStateInformation (const void* data, int sizeInBytes)
{
    const auto settings = data != nullptr ? getXmlFromBinary (data, sizeInBytes) : nullptr;

    if (settings != nullptr && settings->hasTagName ("settings"))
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
}

} // namespace juce
