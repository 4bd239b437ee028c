#pragma once

#include "HeaviestSetting.h"

#include <HostedPlugin.h>

#include <string>

namespace halvex::bench
{
constexpr double hostedRate = 48000.0;

/** As a DAW drives a plug-in while playing: real time, tempo and time signature (120 BPM, 4/4),
    transport running. */
inline void StartTransport (juce::AudioPluginInstance& instance, host::TransportPlayHead& transport, int blockSize)
{
    instance.releaseResources();
    instance.setNonRealtime (false);
    instance.prepareToPlay (hostedRate, blockSize);
    transport.SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    transport.Start();
}

/** Our parameter by its ID; throws host::HostError when there is none. */
inline juce::AudioProcessorParameter& FindParameter (host::HostedPlugin& plugin, const juce::String& id)
{
    auto* parameter = plugin.FindParameter (id);
    if (parameter == nullptr)
        throw host::HostError ("no parameter " + id.toStdString());
    return *parameter;
}

/** A factory program through the host's program list, or with `program` -1 the heaviest
    setting, set as automation would set it. */
inline void ApplySetting (host::HostedPlugin& plugin, int program)
{
    if (program >= 0)
        plugin.SelectProgram (program);
    else
        for (const auto& [id, value] : heaviestSetting)
            plugin.SetParameter (FindParameter (plugin, id), value);
}
} // namespace halvex::bench
