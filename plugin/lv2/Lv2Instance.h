#pragma once

#include "../../base/AudioProcessorTolvane.h"
#include "../format/HostBlock.h"
#include "../format/HostParameters.h"
#include "../format/HostPlayHead.h"
#include "Lv2Ports.h"
#include "PortEchoes.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace halvex::lv2
{

/** One instance of the plug-in in an LV2 host. Every knob is a control port; a port's value is
    heard from the run it arrives in, a parameter change or a position sent as an event from its
    frame. The host may offer no feature at all: without `urid:map` the event ports stay unused
    and the control ports still play every knob.
*/
class Lv2Instance
{
public:
    Lv2Instance (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Instance();

    void Connect (uint32_t port, void* data) noexcept;
    void Run (uint32_t numFrames) noexcept;

    LV2_State_Status Save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status Restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    juce::AudioProcessor& Processor() noexcept { return *processor; }
    const std::vector<format::HostParameter>& Parameters() const noexcept { return parameters; }
    const PortLayout& Layout() const noexcept { return layout; }

    /** The last value the audio thread read from each parameter's port, for the window. */
    float PortValueSeen (int parameter) const noexcept { return portValuesSeen[(size_t) parameter].load (std::memory_order_relaxed); }
    PortEchoes& Echoes() noexcept { return echoes; }

private:
    struct Uris
    {
        explicit Uris (const LV2_URID_Map* map);
        LV2_URID sequence = 0, object = 0, blank = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0,
                 atomBool = 0, atomString = 0, patchSet = 0, patchProperty = 0, patchValue = 0, position = 0,
                 frame = 0, speed = 0, bar = 0, barBeat = 0, beat = 0, beatUnit = 0, beatsPerBar = 0,
                 beatsPerMinute = 0, stateString = 0, program = 0, maxBlockLength = 0, nominalBlockLength = 0;
        std::vector<LV2_URID> parameterProperties; // the patch properties of the first release
    };

    void ReadParameterPorts() noexcept;
    void ReadTempoPorts() noexcept;
    void ApplyHostValue (int parameter, float hostValue) noexcept;
    void SetParameter (const format::HostParameter& parameter, float normalised) noexcept;
    void HandleEvent (const LV2_Atom_Event& event, int frame) noexcept;
    void ApplyPatchSet (const LV2_Atom_Object& set) noexcept;
    void DescribePosition (const LV2_Atom_Object& position, int frame) noexcept;
    void WriteEmptyNotifications() noexcept;
    std::optional<float> NumberOf (const LV2_Atom* atom) const noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorTolvane& base;
    std::vector<format::HostParameter> parameters;
    PortLayout layout;
    Uris uris;
    const LV2_URID_Map* map = nullptr;

    const float* audioIn[2] {};
    float* audioOut[2] {};
    const LV2_Atom_Sequence* events = nullptr;
    LV2_Atom_Sequence* notifications = nullptr;
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;
    std::vector<const float*> parameterPorts;
    const float* beatsPerMinutePort = nullptr;
    const float* beatsPerBarPort = nullptr;

    // Audio thread: what each port held at the last run. A port that still holds what it held
    // says nothing new (a restored state's values stand until the host moves a knob).
    std::vector<float> parameterPortsSeen;
    float beatsPerMinuteSeen, beatsPerBarSeen;

    std::vector<std::atomic<float>> portValuesSeen; // the same, for the window
    PortEchoes echoes;

    format::HostBlock block;
    format::HostPlayHead playHead;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};

} // namespace halvex::lv2
