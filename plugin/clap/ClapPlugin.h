#pragma once

#include "../../base/AudioProcessorTolvane.h"
#include "../format/HostBlock.h"
#include "../format/HostParameters.h"
#include "../format/HostPlayHead.h"
#include "ClapExtensions.h"

#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <memory>

namespace halvex::clap
{

class ClapWindow;

/** One instance of the plug-in in a CLAP host: the processor, its parameters as the host numbers
    them, its audio ports, state and tail, and its window. Every event the host sends with a
    block is heard from its own frame.
*/
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    ClapPlugin (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~ClapPlugin() override;

    const clap_plugin_t* Plugin() const noexcept { return &plugin; }
    static ClapPlugin& Of (const clap_plugin_t* plugin) { return *static_cast<ClapPlugin*> (plugin->plugin_data); }

    //==============================================================================
    bool Init();
    bool Activate (double sampleRate, uint32_t maxFrames);
    void Deactivate();
    clap_process_status Process (const clap_process_t& process);
    const void* Extension (const char* id) const;

    // params
    uint32_t ParameterCount() const noexcept { return (uint32_t) parameters.size(); }
    bool ParameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool ParameterValue (clap_id id, double& value) const;
    bool ValueToText (clap_id id, double value, char* text, uint32_t size) const;
    bool TextToValue (clap_id id, const char* text, double& value) const;
    void Flush (const clap_input_events_t* in, const clap_output_events_t* out);

    // state, presets
    bool SaveState (const clap_ostream_t& stream);
    bool LoadState (const clap_istream_t& stream);
    bool LoadPreset (uint32_t locationKind, const char* location, const char* loadKey);

    // audio ports
    uint32_t NumChannels() const noexcept { return mono ? 1u : 2u; }
    bool AudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    bool AudioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const;
    bool SelectAudioPortsConfig (clap_id id);

    uint32_t Latency() const { return (uint32_t) std::max (0, processor->getLatencySamples()); }
    uint32_t TailFrames() const noexcept;

    // the window
    ClapWindow* Window() const noexcept { return window.get(); }
    bool CreateWindow();
    void DestroyWindow();

    // threads, as the host tells them; any call on the wrong one is refused
    bool OnMainThread() const noexcept;
    bool OnAudioThread() const noexcept;

    const clap_host_t* const host;
    juce::AudioProcessor& Processor() noexcept { return *processor; }

private:
    struct OutgoingChange
    {
        uint16_t type; // CLAP_EVENT_PARAM_GESTURE_BEGIN, _VALUE or _GESTURE_END
        uint32_t index;
        double value;
    };

    void ApplyEvent (const clap_event_header_t& header) noexcept;
    void Describe (const clap_event_transport_t& transport, int frame) noexcept;
    void SendOutgoingChanges (const clap_output_events_t* out) noexcept;
    void RescanValues();
    const format::HostParameter* ParameterWithId (clap_id id) const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void Queue (const OutgoingChange& change);

    clap_plugin_t plugin;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorTolvane* base = nullptr;
    std::vector<format::HostParameter> parameters;

    // The host's extensions this plug-in calls, where it offers them.
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_preset_load_t* hostPresets = nullptr;

    double sampleRate = 48000.0;
    bool active = false;
    bool mono = false;
    format::HostBlock block;
    format::HostPlayHead playHead;
    double lastTailSeconds = 0.0; // audio thread: the tail it last told the host of

    // Knob changes from the window, for the host: the message thread queues, whoever flushes takes.
    std::array<OutgoingChange, 512> outgoing {};
    juce::AbstractFifo outgoingFifo { 512 };
    std::vector<bool> gestureOpen;

    std::unique_ptr<ClapWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};

} // namespace halvex::clap
