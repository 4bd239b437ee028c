#pragma once

#include <TransportPlayHead.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace halvex::bench
{
/** Another maker's plug-in, loaded from a bundle that may hold many through JUCE's hosting
    of its format, and driven like ours: stereo, prepared, with a transport. */
class PeerPlugin
{
public:
    /** `identifier` as the format knows the plug-in (an LV2 plug-in's URI); throws
        halvex::host::HostError when the bundle or the plug-in is not there. */
    PeerPlugin (const juce::File& bundle, const juce::String& identifier, double sampleRate, int blockSize);
    ~PeerPlugin();

    juce::AudioPluginInstance& Instance() noexcept { return *instance; }
    host::TransportPlayHead& Transport() noexcept { return transport; }

    /** Sets a parameter, found by its name, to a value in the units its port declares
        (its range mapped linearly onto JUCE's 0 to 1). Throws when there is no such name. */
    void Set (const juce::String& parameterName, float value, float minimum, float maximum);

    /** What the plug-in shows for each parameter set so far, for the record of the set-up. */
    juce::String SettingsText() const;

private:
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    host::TransportPlayHead transport;
    std::vector<juce::AudioProcessorParameter*> setParameters;
};
} // namespace halvex::bench
