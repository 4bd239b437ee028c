#pragma once

#include "HostError.h"
#include "TransportPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>

namespace halvex::host
{

struct PlaybackSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2; // 1 (mono in, mono out) or 2 (stereo in, stereo out)
};

/** One instance of a plug-in loaded from its VST3 or LV2 bundle through JUCE's plug-in
    hosting, driven the way a DAW's engine drives it: prepared once, then processing.
*/
class HostedPlugin
{
public:
    /** Loads and prepares the plug-in; throws HostError when the bundle does not load. */
    HostedPlugin (const juce::File& bundle, const PlaybackSettings& settings);
    ~HostedPlugin();

    juce::AudioPluginInstance& Instance() noexcept { return *instance; }
    const juce::PluginDescription& Description() const noexcept { return description; }
    const PlaybackSettings& Settings() const noexcept { return settings; }
    TransportPlayHead& Transport() noexcept { return transport; }

    //==============================================================================
    /** Runs the buffer through the plug-in in blocks of the prepared size. */
    void Process (juce::AudioBuffer<float>& audio, bool bypassed = false);
    void ProcessSilence (int numFrames);

    /** Processes `settleSeconds` of silence, so that the plug-in has taken in what was
        asked of it and finished any filter glide, as a DAW's running engine would have done
        by the time its user presses play. Does nothing when nothing was asked of the plug-in
        since the last time.
    */
    void Settle();

    //==============================================================================
    /** The plug-in's own state bytes, without the wrapper of the plug-in format. */
    juce::MemoryBlock SaveState();
    void LoadState (const juce::MemoryBlock& pluginState);

    /** The normalised values the plug-in holds, by its parameter ID, as text with four
        decimals, read from its saved state.
    */
    std::map<juce::String, juce::String> ParameterValues();

    //==============================================================================
    juce::StringArray ProgramNames();

    /** Selects a program through the host's program list, then checks that the
        plug-in's parameters changed; throws HostError when they did not.
    */
    void SelectProgram (int index);

    //==============================================================================
    /** The plug-in's own ID of a hosted parameter (as its state names it), or the ID the
        plug-in format gives it when the state does not name it.
    */
    juce::String ParameterId (int hostIndex) const;

    /** The plug-in's own ID of a hosted parameter; empty for those the format adds. */
    juce::String PluginParameterId (int hostIndex) const { return pluginParameterIds[hostIndex]; }

    /** By the plug-in's own ID or by the format's ID; null when there is none. */
    juce::AudioProcessorParameter* FindParameter (const juce::String& id) const;

    /** Sets a normalised value as host automation does. */
    void SetParameter (juce::AudioProcessorParameter& parameter, float value);

    /** The normalised value as the host sees it. An LV2 host sees its own ports: a preset and
        a restored state set them, and so does a plug-in's window (which this host never opens).
    */
    float CurrentValue (int hostIndex) const;

    /** Longer than the slowest filter glide of the plug-in, a third of a second. */
    static constexpr double settleSeconds = 0.5;

private:
    void LoadFromBundle (const juce::File& bundle);
    void SetChannelLayout();
    void MapParameterIds();
    void RequestProgram (int index);
    void HoldPortsAt (const juce::MemoryBlock& pluginState);

    PlaybackSettings settings;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TransportPlayHead transport;
    juce::StringArray pluginParameterIds; // by host index; empty where the state names none
    juce::AudioBuffer<float> silence;
    juce::MidiBuffer midi;
    bool settled = false;
};

} // namespace halvex::host
