/*
 * Adapts one JUCE audio processor to CLAP. The constructor fills the clap_plugin_t, whose
 * callbacks, like the constant extension tables here, forward to the instance, and Init builds the
 * processor and looks up the host's extensions. Process splits each block at incoming parameter,
 * modulation and transport events and plays each piece through block; Flush applies the same
 * events between blocks. Edits made in the window arrive as listener calls, wait in a FIFO, and
 * leave as output events in the next Process or Flush. States and factory presets load on the main
 * thread and reach the host through a value rescan.
 */
#include "ClapPlugin.h"

#include "../format/CreateProcessor.h"
#include "ClapWindow.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace halvex::clap
{
namespace
{
    // Returns null when there is no host or no get_extension. The result is cast without any
    // check, so each caller must pair an extension id with that extension's own struct type.
    template <typename Extension>
    const Extension* HostExtension (const clap_host_t* host, const char* id)
    {
        return host != nullptr && host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
    }

    // A state larger than this is no state of ours.
    constexpr size_t largestState = 1 << 20;

    //==============================================================================
    // The plug-in's calls, handed to its instance; each refuses a call on the wrong thread.
    const clap_plugin_params_t params {
        [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).OnMainThread() ? ClapPlugin::Of (p).ParameterCount() : 0u; },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        {
            // The null pointer is tested first and the thread second. Because && short-circuits,
            // either failure returns false without touching the instance.
            return info != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).ParameterInfo (index, *info);
        },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        {
            return value != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).ParameterValue (id, *value);
        },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
        {
            return text != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).ValueToText (id, value, text, size);
        },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
        {
            return text != nullptr && value != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).TextToValue (id, text, *value);
        },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { ClapPlugin::Of (p).Flush (in, out); },
    };

    const clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* stream)
        {
            return stream != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).SaveState (*stream);
        },
        [] (const clap_plugin_t* p, const clap_istream_t* stream)
        {
            return stream != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).LoadState (*stream);
        },
    };

    const clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t* p, bool) { return ClapPlugin::Of (p).OnMainThread() ? 1u : 0u; },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        {
            return info != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).AudioPortInfo (index, isInput, *info);
        },
    };

    const clap_plugin_audio_ports_config_t audioPortsConfig {
        [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).OnMainThread() ? 2u : 0u; },
        [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
        {
            return config != nullptr && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).AudioPortsConfig (index, *config);
        },
        [] (const clap_plugin_t* p, clap_id id) { return ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).SelectAudioPortsConfig (id); },
    };

    const clap_plugin_latency_t latency {
        [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).OnMainThread() ? ClapPlugin::Of (p).Latency() : 0u; },
    };

    const clap_plugin_tail_t tail {
        [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).TailFrames(); },
    };

    const clap_plugin_preset_load_t presetLoad {
        [] (const clap_plugin_t* p, uint32_t kind, const char* location, const char* key)
        {
            return ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).LoadPreset (kind, location, key);
        },
    };

    // All four fields set to -1 mean the event is not aimed at a note. For example, an event with
    // key 60 and the other three at -1 is not global and is ignored.
    bool IsGlobal (int32_t noteId, int16_t port, int16_t channel, int16_t key)
    {
        return noteId == -1 && port == -1 && channel == -1 && key == -1;
    }
} // namespace

//==============================================================================
ClapPlugin::ClapPlugin (const clap_host_t* hostIn, const clap_plugin_descriptor_t* descriptor)
    : host (hostIn)
{
    // plugin_data lets the forwarding lambdas below find this instance from the clap_plugin_t the
    // host holds.
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).Init(); };
    // The instance was allocated by the factory's create, so the host's destroy call deletes it
    // here.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &ClapPlugin::Of (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames)
    {
        return ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).Activate (rate, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p)
    {
        if (ClapPlugin::Of (p).OnMainThread())
            ClapPlugin::Of (p).Deactivate();
    };
    // start_processing only confirms the thread. Activation has already prepared everything
    // Process needs.
    plugin.start_processing = [] (const clap_plugin_t* p) { return ClapPlugin::Of (p).OnAudioThread(); };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t*) {};
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    {
        // A null process record is answered with an error instead of being dereferenced.
        return process != nullptr ? ClapPlugin::Of (p).Process (*process) : (clap_process_status) CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return id != nullptr ? ClapPlugin::Of (p).Extension (id) : nullptr; };
    plugin.on_main_thread = [] (const clap_plugin_t*) {};
}

ClapPlugin::~ClapPlugin()
{
    // The window goes first, while the processor it works with still exists, and only then does
    // the instance stop listening.
    window.reset();
    if (processor != nullptr)
        processor->removeListener (this);
}

bool ClapPlugin::Init()
{
    // Host extensions are fetched before the thread check. Each one stays null when the host lacks
    // it, and every later use tests for that.
    hostParams = HostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostThreads = HostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostTail = HostExtension<clap_host_tail_t> (host, CLAP_EXT_TAIL);
    // Prefers the final preset-load id and falls back to the draft id.
    hostPresets = HostExtension<clap_host_preset_load_t> (host, CLAP_EXT_PRESET_LOAD);
    if (hostPresets == nullptr)
        hostPresets = HostExtension<clap_host_preset_load_t> (host, CLAP_EXT_PRESET_LOAD_COMPAT);

    if (! OnMainThread())
        return false;

    processor = format::CreateProcessor (juce::AudioProcessor::wrapperType_Undefined);
    // Instances use the processor's own base-class calls, such as modulation, state restore and
    // preset flags, so a processor without that base makes Init fail.
    base = dynamic_cast<juce::AudioProcessorTolvane*> (processor.get());
    if (base == nullptr)
        return false;

    parameters = format::HostParametersOf (*processor);
    // One gesture flag per host parameter, indexed the same way as parameters and as the parameter
    // ids.
    gestureOpen.assign (parameters.size(), false);
    processor->setPlayHead (&playHead);
    processor->addListener (this);
    return true;
}

bool ClapPlugin::Activate (double rate, uint32_t maxFrames)
{
    // Refuses a second activation and any rate that is zero, negative, NaN or infinite.
    if (active || ! (rate > 0.0) || ! std::isfinite (rate))
        return false;

    constexpr uint32_t longestPiece = 8192;
    // The host's maximum block size is clamped to between 1 and 8192 frames. For example, 0
    // becomes 1 and 20000 becomes 8192.
    const int pieceLength = (int) juce::jlimit (1u, longestPiece, maxFrames);
    sampleRate = rate;
    processor->setRateAndBufferSizeDetails (rate, pieceLength);
    processor->prepareToPlay (rate, pieceLength);
    block.Prepare ((int) NumChannels(), pieceLength);
    // Records the tail length now, so that Process signals the host only when the tail later
    // changes.
    lastTailSeconds = processor->getTailLengthSeconds();
    active = true;
    return true;
}

void ClapPlugin::Deactivate()
{
    if (! active)
        return;
    active = false;
    processor->releaseResources();
}

bool ClapPlugin::OnMainThread() const noexcept
{
    // With no thread-check extension, or no is_main_thread call, every thread counts as the main
    // thread.
    return hostThreads == nullptr || hostThreads->is_main_thread == nullptr || hostThreads->is_main_thread (host);
}

bool ClapPlugin::OnAudioThread() const noexcept
{
    return hostThreads == nullptr || hostThreads->is_audio_thread == nullptr || hostThreads->is_audio_thread (host);
}

//==============================================================================
// The block in parts split at each event the plug-in hears, the event taking effect between
// them; events out of order or past the block take effect where the block has got to.
clap_process_status ClapPlugin::Process (const clap_process_t& process)
{
    // Process refuses to run until Activate has succeeded, and refuses when called off the audio
    // thread.
    if (! active || ! OnAudioThread())
        return CLAP_PROCESS_ERROR;

    const juce::AudioProcessorTolvane::ScopedAudioThread playing;
    // Clamps the frame count to what fits in an int.
    const int numFrames = (int) std::min (process.frames_count, (uint32_t) std::numeric_limits<int>::max());

    // Only the first buffer on each side is used, with its channel count capped at the plug-in's
    // own channel count. A missing port yields a null pointer and zero channels.
    const auto portOf = [this] (const clap_audio_buffer_t* buffers, uint32_t count) -> std::pair<float* const*, int>
    {
        if (buffers == nullptr || count == 0 || buffers[0].data32 == nullptr)
            return { nullptr, 0 };
        return { buffers[0].data32, (int) std::min (buffers[0].channel_count, NumChannels()) };
    };
    const auto [inputs, numInputs] = portOf (process.audio_inputs, process.audio_inputs_count);
    const auto [outputs, numOutputs] = portOf (process.audio_outputs, process.audio_outputs_count);
    const format::HostBlock::Ports ports { inputs, outputs, numInputs, numOutputs };

    // The block's transport applies from frame 0. Without one, the play head is cleared so that
    // stale timing is not reused.
    if (process.transport != nullptr)
        Describe (*process.transport, 0);
    else
        playHead.Clear();

    int played = 0;
    const auto* in = process.in_events;
    const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = in->get (in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;
        // Only value, modulation and transport events divide the block. Every other event type is
        // skipped.
        if (header->type != CLAP_EVENT_PARAM_VALUE && header->type != CLAP_EVENT_PARAM_MOD && header->type != CLAP_EVENT_TRANSPORT)
            continue;

        // Event times are clamped to the range from the frame already played to the end of the
        // block. For example, with 512 frames and 100 already played, an event at time 50 takes
        // effect at 100, and one at 600 takes effect at 512.
        const int frame = (int) juce::jlimit ((int64_t) played, (int64_t) numFrames, (int64_t) header->time);
        if (frame > played)
        {
            // Plays the frames before the event, so the event changes only what follows it.
            block.Play (*processor, playHead, ports, played, frame, false);
            played = frame;
        }

        // A transport event's size is checked before its header is reinterpreted as the larger
        // transport record.
        if (header->type == CLAP_EVENT_TRANSPORT && header->size >= sizeof (clap_event_transport_t))
            Describe (*reinterpret_cast<const clap_event_transport_t*> (header), frame);
        else
            ApplyEvent (*header);
    }

    // Plays whatever remains after the last event. This is the whole block when there were no
    // events.
    block.Play (*processor, playHead, ports, played, numFrames, false);
    // Window edits queued since the last block leave with this block's output events.
    SendOutgoingChanges (process.out_events);

    const double tailSeconds = processor->getTailLengthSeconds();
    if (! juce::exactlyEqual (tailSeconds, lastTailSeconds))
    {
        lastTailSeconds = tailSeconds;
        if (hostTail != nullptr && hostTail->changed != nullptr)
            hostTail->changed (host);
    }
    return CLAP_PROCESS_CONTINUE;
}

// A value or a modulation from the host, for the whole plug-in (no single note's).
void ClapPlugin::ApplyEvent (const clap_event_header_t& header) noexcept
{
    if (header.type == CLAP_EVENT_PARAM_VALUE && header.size >= sizeof (clap_event_param_value_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
        const auto* parameter = ParameterWithId (event.param_id);
        // An unknown id, a NaN or infinite value, or an event aimed at one note is dropped.
        if (parameter == nullptr || ! std::isfinite (event.value) || ! IsGlobal (event.note_id, event.port_index, event.channel, event.key))
            return;

        // No listener is called from here (they may lock); the window looks again instead.
        static_cast<juce::AudioProcessorParameter&> (*parameter->parameter).setValue (parameter->ToNormalised ((float) event.value));
        // Sets a flag for the window to read later, instead of notifying anything from the audio
        // thread.
        base->editorRefreshPending.store (true, std::memory_order_relaxed);
    }
    else if (header.type == CLAP_EVENT_PARAM_MOD && header.size >= sizeof (clap_event_param_mod_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_mod_t&> (header);
        const auto* parameter = ParameterWithId (event.param_id);
        if (parameter == nullptr || ! std::isfinite (event.amount) || ! IsGlobal (event.note_id, event.port_index, event.channel, event.key))
            return;

        // The modulation amount is divided by the parameter's maximum. For example, an amount of
        // 25 on a parameter whose maximum is 100 passes 0.25.
        base->SetModulation (parameter->index, (float) (event.amount / (double) parameter->Maximum()));
    }
}

void ClapPlugin::Describe (const clap_event_transport_t& transport, int frame) noexcept
{
    juce::AudioPlayHead::PositionInfo position;
    // Each field is copied only when its flag says the host filled it in. Otherwise the field
    // stays unset in the position.
    const auto has = [&transport] (uint32_t flag) { return (transport.flags & flag) != 0; };

    if (has (CLAP_TRANSPORT_HAS_TEMPO))
        position.setBpm (transport.tempo);
    if (has (CLAP_TRANSPORT_HAS_TIME_SIGNATURE))
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { transport.tsig_num, transport.tsig_denom });
    if (has (CLAP_TRANSPORT_HAS_BEATS_TIMELINE))
    {
        // CLAP gives beat positions in fixed point, so dividing by the factor gives beats as a
        // double.
        position.setPpqPosition ((double) transport.song_pos_beats / (double) CLAP_BEATTIME_FACTOR);
        position.setPpqPositionOfLastBarStart ((double) transport.bar_start / (double) CLAP_BEATTIME_FACTOR);
        position.setBarCount (transport.bar_number);
    }
    if (has (CLAP_TRANSPORT_HAS_SECONDS_TIMELINE))
    {
        const double seconds = (double) transport.song_pos_seconds / (double) CLAP_SECTIME_FACTOR;
        position.setTimeInSeconds (seconds);
        // Derives the sample position from seconds and the active rate. For example, 1.5 s at
        // 48000 Hz rounds to 72000.
        position.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
    }
    position.setIsPlaying (has (CLAP_TRANSPORT_IS_PLAYING));
    position.setIsRecording (has (CLAP_TRANSPORT_IS_RECORDING));
    position.setIsLooping (has (CLAP_TRANSPORT_IS_LOOP_ACTIVE));
    // The frame tells the play head from where in the block this position applies.
    playHead.Describe (position, frame);
}

// Values and modulations between blocks; what the window changed goes to the host.
void ClapPlugin::Flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Flush belongs on the audio thread while active and on the main thread otherwise. A call on
    // the other thread does nothing.
    if (active ? ! OnAudioThread() : ! OnMainThread())
        return;

    const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get (in, i); header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID)
            ApplyEvent (*header);

    SendOutgoingChanges (out);
}

//==============================================================================
const format::HostParameter* ClapPlugin::ParameterWithId (clap_id id) const noexcept
{
    // Parameter ids are plain indices into parameters, so any id at or past its size gives null.
    return id < parameters.size() ? &parameters[id] : nullptr;
}

bool ClapPlugin::ParameterInfo (uint32_t index, clap_param_info_t& info) const
{
    const auto* parameter = ParameterWithId (index);
    if (parameter == nullptr)
        return false;

    info = {};
    // The id is the index, which keeps ParameterWithId a direct lookup.
    info.id = index;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
    if (parameter->IsChoice())
        info.flags |= CLAP_PARAM_IS_STEPPED;
    info.cookie = nullptr;
    // getName is asked for at most CLAP_NAME_SIZE characters, and copyToUTF8 then bounds the copy
    // by the byte size of the name field.
    juce::String (parameter->parameter->getName (CLAP_NAME_SIZE)).copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = parameter->Minimum();
    info.max_value = parameter->Maximum();
    info.default_value = parameter->Default();
    return true;
}

bool ClapPlugin::ParameterValue (clap_id id, double& value) const
{
    const auto* parameter = ParameterWithId (id);
    if (parameter == nullptr)
        return false;
    value = parameter->HostValueNow();
    return true;
}

// The texts the VST3 shows for the same knob.
bool ClapPlugin::ValueToText (clap_id id, double value, char* text, uint32_t size) const
{
    const auto* parameter = ParameterWithId (id);
    // A zero size leaves no room even for the terminator, and a value that is not finite cannot be
    // normalised, so both are refused.
    if (parameter == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    juce::String (parameter->parameter->ValueToText (parameter->ToNormalised ((float) value))).copyToUTF8 (text, size);
    return true;
}

// As a VST3 host's typed value: the number at the text's start, read as the knob's value.
bool ClapPlugin::TextToValue (clap_id id, const char* text, double& value) const
{
    const auto* parameter = ParameterWithId (id);
    if (parameter == nullptr)
        return false;
    const auto& asHostsSee = static_cast<const juce::AudioProcessorParameter&> (*parameter->parameter);
    // getValueForText returns JUCE's normalised value, and ToHost converts it back into the host's
    // range for this parameter.
    value = parameter->ToHost (asHostsSee.getValueForText (juce::String::fromUTF8 (text)));
    return true;
}

//==============================================================================
void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Out-of-range indices are ignored. A valid one opens the gesture, so that the changes that
    // follow are forwarded.
    if (juce::isPositiveAndBelow (index, (int) gestureOpen.size()))
    {
        gestureOpen[(size_t) index] = true;
        Queue ({ CLAP_EVENT_PARAM_GESTURE_BEGIN, (uint32_t) index, 0.0 });
    }
}

// Only changes the window makes (always inside a gesture) are the user's; a loaded program or
// state reaches the host by a rescan of the values.
void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Forwards a change only while that parameter's gesture is open. The value arrives normalised
    // and is converted with ToHost.
    if (juce::isPositiveAndBelow (index, (int) gestureOpen.size()) && gestureOpen[(size_t) index])
        Queue ({ CLAP_EVENT_PARAM_VALUE, (uint32_t) index, parameters[(size_t) index].ToHost (value) });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (juce::isPositiveAndBelow (index, (int) gestureOpen.size()))
    {
        // Closes the gesture, so later changes to this parameter stop being forwarded until a new
        // gesture begins.
        gestureOpen[(size_t) index] = false;
        Queue ({ CLAP_EVENT_PARAM_GESTURE_END, (uint32_t) index, 0.0 });
    }
}

void ClapPlugin::Queue (const OutgoingChange& change)
{
    // Reserves one slot in the FIFO. When the FIFO is full, blockSize1 is zero and the change is
    // not stored, though a flush is still requested.
    const auto scope = outgoingFifo.write (1);
    if (scope.blockSize1 > 0)
        outgoing[(size_t) scope.startIndex1] = change;
    // Asks the host to call Flush or Process soon, which is where SendOutgoingChanges drains the
    // queue.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapPlugin::SendOutgoingChanges (const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // Takes everything ready, which the ring buffer may return as two runs: one up to its end and
    // one from its start.
    const auto scope = outgoingFifo.read (outgoingFifo.getNumReady());
    const auto send = [&] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const auto& change = outgoing[(size_t) i];
            if (change.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                // Offset 0 places every outgoing event at the start of the block. The header
                // carries the event's own size, so the host reads the correct record.
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
                event.param_id = change.index;
                event.note_id = -1;
                // -1 in every note field marks the value as global, the same test IsGlobal applies
                // to incoming events.
                event.port_index = event.channel = event.key = -1;
                event.value = change.value;
                out->try_push (out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
                event.param_id = change.index;
                out->try_push (out, &event.header);
            }
        }
    };
    send (scope.startIndex1, scope.blockSize1);
    send (scope.startIndex2, scope.blockSize2);
}

void ClapPlugin::RescanValues()
{
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
}

//==============================================================================
// The processor's own state bytes, the ones the VST3 and the LV2 carry.
bool ClapPlugin::SaveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);

    const auto* data = static_cast<const char*> (bytes.getData());
    // Loops because a stream may accept fewer bytes than offered. For example, if 10000 bytes
    // remain and 4096 are written, 5904 are offered next time. A write of zero or an error fails
    // the save.
    for (auto left = bytes.getSize(); left > 0;)
    {
        const auto written = stream.write (&stream, data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= (size_t) written;
    }
    return true;
}

bool ClapPlugin::LoadState (const clap_istream_t& stream)
{
    juce::MemoryBlock bytes;
    char chunk[4096];
    for (;;)
    {
        const auto read = stream.read (&stream, chunk, sizeof (chunk));
        // A read error fails the load. So does a state that would grow past largestState, which is
        // 1 MiB.
        if (read < 0 || bytes.getSize() + (size_t) read > largestState)
            return false;
        if (read == 0)
            break;
        bytes.append (chunk, (size_t) read);
    }

    if (! base->RestoreState (bytes.getData(), (int) bytes.getSize()))
        return false;
    // The restored values did not come through gestures, so the host is told to reread all of
    // them.
    RescanValues();
    return true;
}

// The factory programs are the plug-in's own presets, their number the key.
bool ClapPlugin::LoadPreset (uint32_t locationKind, const char* location, const char* loadKey)
{
    const auto refuse = [&] (const char* why)
    {
        if (hostPresets != nullptr && hostPresets->on_error != nullptr)
            hostPresets->on_error (host, locationKind, location, loadKey, 0, why);
        return false;
    };

    // Only presets of the plug-in's own kind, with a null location and a key, are accepted,
    // matching what discovery listed.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || loadKey == nullptr)
        return refuse ("not one of the plug-in's own presets");

    const juce::String key (loadKey);
    const int program = key.getIntValue();
    // The key must be decimal digits that name an existing program. For example, with 10 programs,
    // "3" and "03" load program 3, while "-1", "" and "12" are refused.
    if (! key.containsOnly ("0123456789") || key.isEmpty() || ! juce::isPositiveAndBelow (program, processor->getNumPrograms()))
        return refuse ("no such factory program");

    // A preset the host loads it means: no program parameter here for it to echo.
    base->hostRestorePending = false;
    base->lastLoadedProgram = -1;
    processor->setCurrentProgram (program);
    // A program change bypasses the gestures, so the host rereads the values, as it does after a
    // state load.
    RescanValues();
    if (hostPresets != nullptr && hostPresets->loaded != nullptr)
        hostPresets->loaded (host, locationKind, location, loadKey);
    return true;
}

//==============================================================================
bool ClapPlugin::AudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index != 0)
        return false;

    info = {};
    // Input has id 0 and output has id 1. Each names the other as its in-place pair, so the host
    // may pass one buffer to both.
    info.id = isInput ? 0 : 1;
    std::strncpy (info.name, isInput ? "Input" : "Output", sizeof (info.name) - 1);
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = NumChannels();
    // The mono flag follows the layout last chosen through SelectAudioPortsConfig.
    info.port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info.in_place_pair = isInput ? 1 : 0;
    return true;
}

bool ClapPlugin::AudioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index > 1)
        return false;

    const bool isMono = index == 1;
    config = {};
    // The config id equals its index, and SelectAudioPortsConfig reads 1 as mono.
    config.id = index;
    std::strncpy (config.name, isMono ? "Mono" : "Stereo", sizeof (config.name) - 1);
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = isMono ? 1 : 2;
    config.main_input_port_type = config.main_output_port_type = isMono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
}

bool ClapPlugin::SelectAudioPortsConfig (clap_id id)
{
    // Layouts cannot change while active, and ids other than 0 and 1 are refused.
    if (active || id > 1)
        return false;

    const auto channels = id == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    if (! processor->setBusesLayout (layout))
        return false;
    // mono changes only after the processor accepts the layout, so a refused layout leaves the
    // ports as they were.
    mono = id == 1;
    return true;
}

// From the published tail: one atomic load, any thread.
uint32_t ClapPlugin::TailFrames() const noexcept
{
    constexpr auto endless = (uint32_t) std::numeric_limits<int32_t>::max();
    // The tail is rounded up to whole frames. For example, 2.5 s at 48000 Hz gives 120000.
    const double frames = std::ceil (processor->getTailLengthSeconds() * sampleRate);
    // Tails at or above INT32_MAX frames, or NaN and infinite ones, report as endless. A negative
    // tail reports as 0.
    return frames >= (double) endless || ! std::isfinite (frames) ? endless : (uint32_t) std::max (0.0, frames);
}

//==============================================================================
bool ClapPlugin::CreateWindow()
{
    // Only one window can exist at a time. A second create call fails until DestroyWindow runs.
    if (window != nullptr)
        return false;
    window = std::make_unique<ClapWindow> (*this);
    return true;
}

void ClapPlugin::DestroyWindow()
{
    window.reset();
}

const void* ClapPlugin::Extension (const char* id) const
{
    // Both preset-load ids map to the same table. The window's extensions come from tables defined
    // with ClapWindow.
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_AUDIO_PORTS, &audioPorts },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig },
        { CLAP_EXT_LATENCY, &latency },
        { CLAP_EXT_TAIL, &tail },
        { CLAP_EXT_PRESET_LOAD, &presetLoad },
        { CLAP_EXT_PRESET_LOAD_COMPAT, &presetLoad },
        { CLAP_EXT_GUI, &ClapWindow::gui },
        { CLAP_EXT_TIMER_SUPPORT, &ClapWindow::timers },
        { CLAP_EXT_POSIX_FD_SUPPORT, &ClapWindow::fileDescriptors },
    };
    // An id matching none of the entries gets null, meaning this plug-in does not support that
    // extension.
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}

} // namespace halvex::clap
