/*
 * Loads one VST3 or LV2 plug-in from a bundle, prepares it for offline processing at fixed
 * settings, and drives it block by block against a TransportPlayHead that advances with each
 * block. The constructor runs LoadFromBundle, SetChannelLayout, prepareToPlay and MapParameterIds
 * in that order: the layout needs an instance, and the ID map reads the prepared plug-in's saved
 * state. State passes through PluginState's Extract and Wrap functions, and parameters are matched
 * between the plug-in's settings document and the IDs its format gives them. Every state, program
 * or parameter change clears `settled`, and Settle then processes silence once before setting it
 * again.
 */
#include "HostedPlugin.h"

#include "PluginState.h"
#include "ScopedEmptyHome.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace halvex::host
{
namespace
{
/** Runs `call` with the process's stderr going to a temporary file, and returns the lines
    written there: lilv reports on stderr, and the host wants its messages on one line.
*/
template <typename Call>
juce::StringArray CapturingStderr (Call&& call)
{
    // The unique_ptr closes the temporary file on every way out, the rethrow included.
    std::unique_ptr<std::FILE, decltype (&std::fclose)> capture (std::tmpfile(), &std::fclose);
    // A second descriptor for the real stderr, so it can be put back after the call.
    const auto saved = ::dup (STDERR_FILENO);

    // Without a capture file or a saved descriptor the call still runs, its output stays on the
    // real stderr and no lines come back.
    if (capture == nullptr || saved < 0)
    {
        call();
        return {};
    }

    // Flushing first keeps output buffered for the real stderr from landing in the capture file.
    std::fflush (stderr);
    ::dup2 (::fileno (capture.get()), STDERR_FILENO);

    // Used on both the normal and the exception path, so stderr is put back and the saved
    // descriptor closed once either way.
    const auto restore = [&]
    {
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    };

    try
    {
        call();
    }
    catch (...)
    {
        restore();
        throw;
    }

    restore();
    // The writes left the position at the end, so reading starts again from the top.
    std::rewind (capture.get());

    juce::StringArray lines;
    // A line longer than the buffer comes back in pieces, each added as its own entry.
    char line[4096];

    while (std::fgets (line, sizeof (line), capture.get()) != nullptr)
        lines.add (juce::String::fromUTF8 (line).trimEnd());

    return lines;
}

/** How JUCE names a parameter of a JUCE plug-in in each format: LV2 URIs end in
    ":" and the ID; VST3 IDs are a hash of it.
*/
bool IsFormatIdOf (const juce::String& formatId, const juce::String& pluginId)
{
    // Example: the plug-in ID "gain" matches the format ID "gain" itself or an LV2 URI ending in
    // ":gain".
    if (formatId == pluginId || formatId.endsWith (":" + pluginId))
        return true;

    // Both forms of JUCE's VST3 parameter ID conversion are tried, since either may have produced
    // the format's ID.
    for (const bool studioOneCompatible : { true, false })
        if (formatId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (pluginId, studioOneCompatible)))
            return true;

    return false;
}

juce::String FormatIdOf (const juce::AudioProcessorParameter& parameter)
{
    // A hosted parameter carries the format's ID; any other falls back to its index as text, such
    // as "3".
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}
} // namespace

HostedPlugin::HostedPlugin (const juce::File& bundle, const PlaybackSettings& settingsIn)
    : settings (settingsIn),
      transport (settingsIn.sampleRate)
{
    // Only mono or stereo, the two layouts SetChannelLayout can ask for.
    jassert (settings.numChannels == 1 || settings.numChannels == 2);
    jassert (settings.blockSize > 0 && settings.sampleRate > 0.0);

    LoadFromBundle (bundle);
    SetChannelLayout();

    // Non-realtime tells the plug-in it is processing offline.
    instance->setPlayHead (&transport);
    instance->setNonRealtime (true);
    instance->prepareToPlay (settings.sampleRate, settings.blockSize);

    // One block long: ProcessSilence feeds it in chunks of at most blockSize frames.
    silence.setSize (settings.numChannels, settings.blockSize);
    // Last, because it reads the prepared plug-in's saved state.
    MapParameterIds();
}

HostedPlugin::~HostedPlugin()
{
    // releaseResources pairs with the constructor's prepareToPlay; resetting here destroys the
    // plug-in while `transport`, its play head and a member destroyed before `instance`, still
    // exists.
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
}

void HostedPlugin::LoadFromBundle (const juce::File& bundle)
{
    const auto path = bundle.getFullPathName();

    if (! bundle.exists())
        throw HostError ("no plug-in bundle at " + path.toStdString());

    // The extension alone picks the format, and only one format is ever added, so getFormat (0)
    // below is that one.
    if (path.endsWithIgnoreCase (".vst3"))
    {
        formats.addFormat (new juce::VST3PluginFormat());
    }
    else if (path.endsWithIgnoreCase (".lv2"))
    {
        // HOME points at the empty folder only while the LV2 format is created.
        const ScopedEmptyHome emptyHome;
        formats.addFormat (new juce::LV2PluginFormat());
    }
    else
    {
        throw HostError (path.toStdString() + " is neither a .vst3 nor a .lv2 bundle");
    }

    juce::OwnedArray<juce::PluginDescription> found;
    juce::StringArray complaints;

    // Messages written to stderr during the scan are collected; empty lines and the URI-mapping
    // notice are dropped.
    for (const auto& line : CapturingStderr ([&] { formats.getFormat (0)->findAllTypesForFile (found, path); }))
        if (line.isNotEmpty() && ! line.contains ("attempt to map invalid URI")) // JUCE's LV2 format tries a path as a URI first
            complaints.add (line);

    // The last remaining complaint, if any, is appended to the error.
    if (found.isEmpty())
        throw HostError ("no plug-in found in " + path.toStdString()
                         + (complaints.isEmpty() ? "" : " (" + complaints[complaints.size() - 1].toStdString() + ")"));

    // When something was found, the complaints still reach stderr, one per line.
    for (const auto& complaint : complaints)
        std::cerr << complaint << std::endl;

    // Only the first type found in the bundle is used.
    description = *found.getFirst();

    juce::String error;
    instance = formats.createPluginInstance (description, settings.sampleRate, settings.blockSize, error);

    if (instance == nullptr)
        throw HostError ("cannot load " + path.toStdString() + ": " + error.toStdString());
}

void HostedPlugin::SetChannelLayout()
{
    const auto channels = settings.numChannels == 1 ? juce::AudioChannelSet::mono()
                                                    : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    // Input and output buses take the same channel set; a plug-in that refuses it cannot be hosted
    // here.
    if (! instance->setBusesLayout (layout))
        throw HostError (description.name.toStdString() + " does not take "
                         + (settings.numChannels == 1 ? "mono" : "stereo") + " in and out");
}

void HostedPlugin::MapParameterIds()
{
    // A document that is not in XML-in-binary form comes back null and leaves every ID empty.
    const auto document = ReadSettingsDocument (SaveState());
    pluginParameterIds.clear();

    for (auto* parameter : instance->getParameters())
    {
        juce::String pluginId;

        if (document != nullptr)
        {
            // The first attribute matching the parameter wins; the loop stops once pluginId is
            // set.
            for (int i = 0; i < document->getNumAttributes() && pluginId.isEmpty(); ++i)
                if (IsFormatIdOf (FormatIdOf (*parameter), document->getAttributeName (i)))
                    pluginId = document->getAttributeName (i);
        }

        // One entry per host parameter, empty or not, so the array's indices line up with
        // getParameters().
        pluginParameterIds.add (pluginId);
    }
}

//==============================================================================
void HostedPlugin::Process (juce::AudioBuffer<float>& audio, bool bypassed)
{
    jassert (audio.getNumChannels() == settings.numChannels);

    // The bypass parameter is written only when its value differs from the one asked for.
    if (auto* bypass = instance->getBypassParameter())
        if (! juce::exactlyEqual (bypass->getValue(), bypassed ? 1.0f : 0.0f))
            bypass->setValue (bypassed ? 1.0f : 0.0f);

    // Example: 1200 samples with a blockSize of 512 run as blocks of 512, 512 and 176.
    for (int start = 0; start < audio.getNumSamples(); start += settings.blockSize)
    {
        const auto numFrames = std::min (settings.blockSize, audio.getNumSamples() - start);
        // The block refers to the caller's channels from `start` on, so the plug-in writes its
        // output into `audio` in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, numFrames);

        if (bypassed)
            instance->processBlockBypassed (block, midi);
        else
            instance->processBlock (block, midi);

        // Cleared after each block, so events the plug-in leaves in the buffer are not fed into
        // the next one.
        midi.clear();
        transport.Advance (numFrames);
    }
}

void HostedPlugin::ProcessSilence (int numFrames)
{
    // `silence` holds one block, so each chunk fits; it is cleared each time because the plug-in
    // writes its output into it.
    for (int done = 0; done < numFrames; done += settings.blockSize)
    {
        const auto blockFrames = std::min (settings.blockSize, numFrames - done);
        juce::AudioBuffer<float> block (silence.getArrayOfWritePointers(), silence.getNumChannels(), 0, blockFrames);
        block.clear();
        Process (block);
    }
}

void HostedPlugin::Settle()
{
    if (settled)
        return;

    // Example: 0.5 s at 48000 Hz is 24000 frames, run as 46 blocks of 512 and one of 448.
    ProcessSilence (juce::roundToInt (settleSeconds * settings.sampleRate));
    settled = true;
}

//==============================================================================
juce::MemoryBlock HostedPlugin::SaveState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    // The host state is whatever JUCE's hosting of the format saves; only the plug-in's own bytes
    // are returned.
    return ExtractPluginState (description.pluginFormatName, hostState);
}

void HostedPlugin::LoadState (const juce::MemoryBlock& pluginState)
{
    juce::MemoryBlock hostState;
    // LV2 wrapping edits this current host state, so it is read fresh before each load.
    instance->getStateInformation (hostState);

    const auto wrapped = WrapPluginState (description.pluginFormatName, pluginState, hostState);
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

    // Only LV2 needs its ports set from the document as well.
    if (description.pluginFormatName == "LV2")
        HoldPortsAt (pluginState);

    settled = false;
}

// An LV2 host keeps each knob's value in its port and restores the ports with a saved state; the
// plug-in's bytes alone carry none, so the host takes them from its settings document.
void HostedPlugin::HoldPortsAt (const juce::MemoryBlock& pluginState)
{
    // Each mapped ID found in the document sets its parameter to that number clamped to 0..1; the
    // other parameters are left as they are.
    const auto document = ReadSettingsDocument (pluginState);
    if (document == nullptr)
        return;

    for (int h = 0; h < instance->getParameters().size(); ++h)
    {
        const auto& id = pluginParameterIds[h];
        if (id.isNotEmpty() && document->hasAttribute (id))
            instance->getParameters()[h]->setValue (juce::jlimit (0.0f, 1.0f, (float) document->getStringAttribute (id).getDoubleValue()));
    }
}

std::map<juce::String, juce::String> HostedPlugin::ParameterValues()
{
    std::map<juce::String, juce::String> values;

    // Only IDs mapped at construction are reported, with the document's text as it stands.
    if (const auto document = ReadSettingsDocument (SaveState()))
        for (const auto& id : pluginParameterIds)
            if (id.isNotEmpty() && document->hasAttribute (id))
                values[id] = document->getStringAttribute (id);

    return values;
}

//==============================================================================
juce::StringArray HostedPlugin::ProgramNames()
{
    juce::StringArray names;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));

    return names;
}

void HostedPlugin::SelectProgram (int index)
{
    const auto count = instance->getNumPrograms();

    // With no programs every index throws.
    if (! juce::isPositiveAndBelow (index, count))
        throw HostError ("no program " + std::to_string (index) + " (the plug-in has " + std::to_string (count) + ")");

    // Example: with 5 programs the neighbour of index 4 is 0.
    const auto neighbour = (index + 1) % count;

    // JUCE's VST3 wrapper passes a program request on only when it names another program
    // than the current one: go through a neighbour first, as a user clicking would.
    if (instance->getCurrentProgram() == index && count > 1)
        RequestProgram (neighbour);

    const auto before = ParameterValues();
    RequestProgram (index);

    // With a single program there is no neighbour to compare against, so unchanged values are
    // accepted.
    if (ParameterValues() == before && count > 1)
    {
        // Either the plug-in ignored the request or it held the program's values already;
        // going through the neighbour tells which.
        RequestProgram (neighbour);
        const auto neighbourValues = ParameterValues();
        RequestProgram (index);

        // Values after coming back from the neighbour that still equal the neighbour's mean the
        // request for `index` changed nothing.
        if (ParameterValues() == neighbourValues)
            throw HostError ("the plug-in did not load program " + std::to_string (index) + " \""
                             + instance->getProgramName (index).toStdString() + "\"");
    }
}

void HostedPlugin::RequestProgram (int index)
{
    instance->setCurrentProgram (index);
    settled = false;
}

//==============================================================================
juce::String HostedPlugin::ParameterId (int hostIndex) const
{
    // The plug-in's own ID comes first; an empty entry falls back to the format's ID.
    if (pluginParameterIds[hostIndex].isNotEmpty())
        return pluginParameterIds[hostIndex];

    return FormatIdOf (*instance->getParameters()[hostIndex]);
}

juce::AudioProcessorParameter* HostedPlugin::FindParameter (const juce::String& id) const
{
    const auto& parameters = instance->getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (ParameterId (i) == id || FormatIdOf (*parameters[i]) == id)
            return parameters[i];

    return nullptr;
}

void HostedPlugin::SetParameter (juce::AudioProcessorParameter& parameter, float value)
{
    jassert (value >= 0.0f && value <= 1.0f);
    parameter.setValue (value);
    settled = false; // the plug-in may glide to the new value
}

float HostedPlugin::CurrentValue (int hostIndex) const
{
    // `hostIndex` indexes getParameters() directly.
    return instance->getParameters()[hostIndex]->getValue();
}

} // namespace halvex::host
