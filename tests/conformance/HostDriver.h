#pragma once

#include "../host/BundlePaths.h"
#include "ScopedEmptyHome.h"

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace halvex::test
{

/** A format and a channel layout, as a host's track offers them. */
struct Track
{
    Bundle bundle;
    int numChannels;

    host::PlaybackSettings Settings (double sampleRate, int blockSize) const { return { sampleRate, blockSize, numChannels }; }
};

inline std::ostream& operator<< (std::ostream& out, const Track& track)
{
    return out << track.bundle.format << (track.numChannels == 1 ? " mono" : " stereo");
}

inline std::string NameOfTrack (const ::testing::TestParamInfo<Track>& test)
{
    return std::string (test.param.bundle.format) + (test.param.numChannels == 1 ? "Mono" : "Stereo");
}

// JUCE's LV2 plug-ins have fixed stereo ports: no mono LV2.
inline const Track vst3Stereo { vst3Bundle, 2 };
inline const Track vst3Mono { vst3Bundle, 1 };
inline const Track lv2Stereo { lv2Bundle, 2 };

inline int CountNonFinite (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                ++count;
    return count;
}

/** A host's engine for one instance: noise in, block by block, straight into the instance (so
    that blocks can have any size up to the prepared one), and random automation of every
    parameter the host sees (the format's bypass and program parameters included) when asked.
*/
class Driver
{
public:
    Driver (host::HostedPlugin& pluginToDrive, unsigned seed)
        : plugin (pluginToDrive), random (seed), buffer (pluginToDrive.Settings().numChannels, 0)
    {
    }

    void AutomateEveryParameter()
    {
        for (auto* parameter : plugin.Instance().getParameters())
            plugin.SetParameter (*parameter, unit (random));
    }

    /** One block of noise through the instance; its output, checked for non-finite samples.
        A bypassed block goes to the format's bypassed processing, as JUCE's hosts bypass. */
    const juce::AudioBuffer<float>& Process (int numFrames, bool bypassed = false)
    {
        buffer.setSize (buffer.getNumChannels(), numFrames, false, false, true);
        // Frame by frame, so that the stream does not depend on where the blocks are cut.
        for (int i = 0; i < numFrames; ++i)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, 0.5f * unit (random) - 0.25f);

        if (bypassed)
            plugin.Instance().processBlockBypassed (buffer, midi);
        else
            plugin.Instance().processBlock (buffer, midi);

        midi.clear();
        nonFiniteSamples += CountNonFinite (buffer);
        framesProcessed += numFrames;
        return buffer;
    }

    host::HostedPlugin& plugin;
    std::minstd_rand random;
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int nonFiniteSamples = 0;
    juce::int64 framesProcessed = 0;
};

/** Any size from 0 to `largest`, the two ends now and then. */
inline int RandomBlockSize (std::minstd_rand& random, int largest)
{
    const int pick = std::uniform_int_distribution<int> (0, 9) (random);
    if (pick == 0)
        return 0;
    if (pick == 1)
        return largest;
    return std::uniform_int_distribution<int> (1, largest) (random);
}

/** Stored state of the plug-in's own form: a settings element with these attributes. */
inline juce::MemoryBlock SettingsState (const std::vector<std::pair<const char*, float>>& values)
{
    juce::XmlElement settings ("settings");
    for (const auto& [id, value] : values)
        settings.setAttribute (id, juce::String (value, 4));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (settings, state);
    return state;
}

/** An instance just as the format made it: never prepared. */
class UnpreparedInstance
{
public:
    UnpreparedInstance (const Bundle& bundle, double sampleRate, int blockSize)
    {
        if (bundle.IsVst3())
        {
            formats.addFormat (new juce::VST3PluginFormat());
        }
        else
        {
            const host::ScopedEmptyHome emptyHome;
            formats.addFormat (new juce::LV2PluginFormat());
        }

        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (found, bundle.File().getFullPathName());
        if (found.isEmpty())
            return;

        juce::String error;
        instance = formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace halvex::test
