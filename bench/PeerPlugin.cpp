/*
 * Loads another maker's plug-in from a bundle and drives it like ours. The constructor chooses the
 * format from the bundle's suffix, finds the plug-in by its identifier, insists on stereo in and
 * out, attaches the transport and prepares the instance, throwing host::HostError at the first
 * step that fails. Set then maps values from a port's own units onto 0 to 1 and records each
 * parameter it sets, which is what SettingsText reports.
 */
#include "PeerPlugin.h"

#include <HostError.h>
#include <ScopedEmptyHome.h>

namespace halvex::bench
{
PeerPlugin::PeerPlugin (const juce::File& bundle, const juce::String& identifier, double sampleRate, int blockSize)
    : transport (sampleRate)
{
    const auto path = bundle.getFullPathName();
    if (! bundle.isDirectory())
        throw host::HostError ("no bundle at " + path.toStdString());

    // A path without the .lv2 suffix is loaded as VST3.
    if (path.endsWithIgnoreCase (".lv2"))
    {
        const host::ScopedEmptyHome emptyHome; // only the bundle asked for, not the user's copies
        formats.addFormat (new juce::LV2PluginFormat());
    }
    else
    {
        formats.addFormat (new juce::VST3PluginFormat());
    }

    // A bundle may hold many plug-ins, and JUCE's LV2 hosting answers a bundle's path with one
    // of them: the path loads the bundle, the plug-in's URI then finds the one asked for.
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, path);
    formats.getFormat (0)->findAllTypesForFile (found, identifier);

    const juce::PluginDescription* wanted = nullptr;
    // If several descriptions match the identifier, the last one found wins.
    for (const auto* description : found)
        if (description->fileOrIdentifier == identifier)
            wanted = description;
    if (wanted == nullptr)
        throw host::HostError ("no plug-in " + identifier.toStdString() + " in " + path.toStdString());

    juce::String error;
    instance = formats.createPluginInstance (*wanted, sampleRate, blockSize, error);
    if (instance == nullptr)
        throw host::HostError ("cannot load " + identifier.toStdString() + ": " + error.toStdString());

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The play head and prepareToPlay come only after the stereo layout has been accepted.
    if (! instance->setBusesLayout (layout))
        throw host::HostError (identifier.toStdString() + " does not take stereo in and out");

    instance->setPlayHead (&transport);
    instance->setNonRealtime (false);
    instance->prepareToPlay (sampleRate, blockSize);
}

PeerPlugin::~PeerPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();
}

void PeerPlugin::Set (const juce::String& parameterName, float value, float minimum, float maximum)
{
    // The first parameter whose name, up to 256 characters, matches exactly is the one set.
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (256) == parameterName)
        {
            // For example, Calf's "Time L" at 4 in a range of 1 to 16 gives (4 - 1) / 15 = 0.2;
            // values outside the range are clamped to 0 or 1.
            parameter->setValue (juce::jlimit (0.0f, 1.0f, (value - minimum) / (maximum - minimum)));
            // A name set twice is recorded twice, so it shows twice in SettingsText.
            setParameters.push_back (parameter);
            return;
        }

    throw host::HostError ("no parameter \"" + parameterName.toStdString() + "\"");
}

juce::String PeerPlugin::SettingsText() const
{
    juce::StringArray texts;
    for (const auto* parameter : setParameters)
        texts.add (parameter->getName (256) + " " + parameter->getCurrentValueAsText());
    return texts.joinIntoString (", ");
}
} // namespace halvex::bench
