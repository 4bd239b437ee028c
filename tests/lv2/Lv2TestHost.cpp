/*
 * A small LV2 host for the tests, built on lilv. It loads a bundle, instantiates the plug-in and
 * connects every control port to a float it owns, then runs the plug-in in place over slices of a
 * juce::AudioBuffer. SendPatchSet and SendPosition only queue forged atoms with their frame times;
 * the next Run writes them into the input sequence and empties the queue. Presets and state files
 * are restored through lilv, and their port values land in the same floats that SetPort writes.
 * The constructor activates the instance, and the destructor deactivates and frees it before
 * freeing the world.
 */
#include "Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace halvex::test
{
namespace
{
const char* const pluginUri = "https://www.tolvane.com/plugins/halvex-delay";
// Byte size of each atom port buffer, which is also announced to the plug-in as its sequence size.
constexpr size_t eventBufferSize = 16384;
} // namespace

// Its addresses go to the plug-in as features, option values and port buffers, so it lives behind
// a unique_ptr and keeps one address for the host's whole life.
struct Lv2TestHost::Lilv
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // The URID of a URI is its index here plus one, which keeps 0 free as the null URID: the first
    // URI mapped gets 1, the third gets 3.
    std::vector<std::string> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lilv*> (handle)->Urid (uri); } };
    // Unmap gives nullptr for 0 and for any id past the table: with three URIs, 3 gives uris[2]
    // and 4 gives nullptr.
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
                           {
                               auto& self = *static_cast<Lilv*> (handle);
                               return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
                           } };
    // The option entries point at these two ints, so they must stay put for as long as the
    // instance lives; blockLength is set from Features in the constructor.
    int32_t blockLength = 0, sequenceSize = (int32_t) eventBufferSize;
    std::vector<LV2_Options_Option> options;
    // The options feature gets its data only when options are wanted; the bounded block length
    // feature carries none.
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, nullptr }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    // One float per port index, non-control ports included (they stay 0); control ports are
    // connected to their element, so the vector is never resized after that.
    std::vector<float> controls;
    std::map<std::string, uint32_t> portBySymbol;
    std::vector<uint32_t> audioInputs, audioOutputs;
    // These stay -1 when the plug-in has no atom port in that direction, or when the host was
    // built without URIDs.
    int eventsIn = -1, eventsOut = -1;
    alignas (8) uint8_t eventsInBuffer[eventBufferSize] {};
    alignas (8) uint8_t eventsOutBuffer[eventBufferSize] {};

    struct Event
    {
        int frame;
        std::vector<uint8_t> atom; // header and body
    };
    std::vector<Event> pending;

    // Linear search, so mapping the same URI again returns the id it already has.
    LV2_URID Urid (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // The instance is deactivated before it is freed, and the world goes last because the plug-in
    // description belongs to it.
    ~Lilv()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }
};

Lv2TestHost::Lv2TestHost (const juce::File& bundle, double rate, Features wanted) : lilv (std::make_unique<Lilv>())
{
    auto& l = *lilv;
    // A bundle is a directory, so its file URI ends in a slash.
    const auto bundlePath = bundle.getFullPathName() + "/";
    LilvNode* bundleUri = lilv_new_file_uri (l.world, nullptr, bundlePath.toRawUTF8());
    lilv_world_load_bundle (l.world, bundleUri);
    lilv_node_free (bundleUri);

    LilvNode* uri = lilv_new_uri (l.world, pluginUri);
    l.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (l.world), uri);
    lilv_node_free (uri);
    if (l.plugin == nullptr)
        throw std::runtime_error ("no plug-in in " + bundlePath.toStdString());

    if (wanted.urids)
    {
        l.features.push_back (&l.mapFeature);
        l.features.push_back (&l.unmapFeature);
    }
    // Options go only with URIDs, since option keys and types are URIDs. Features { true, true, 64
    // } announces a maxBlockLength of 64 and a sequenceSize of 16384; the all-zero entry ends the
    // array.
    if (wanted.options && wanted.urids)
    {
        l.blockLength = wanted.maxBlockLength;
        const auto intUrid = l.Urid (LV2_ATOM__Int);
        l.options = { { LV2_OPTIONS_INSTANCE, 0, l.Urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intUrid, &l.blockLength },
                      { LV2_OPTIONS_INSTANCE, 0, l.Urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intUrid, &l.sequenceSize },
                      { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        l.optionsFeature.data = l.options.data();
        l.features.push_back (&l.optionsFeature);
        l.features.push_back (&l.boundedFeature);
    }
    // The feature list passed to instantiate is ended by a null pointer.
    l.features.push_back (nullptr);

    l.instance = lilv_plugin_instantiate (l.plugin, rate, l.features.data());
    if (l.instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const auto numPorts = lilv_plugin_get_num_ports (l.plugin);
    l.controls.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts);
    lilv_plugin_get_port_ranges_float (l.plugin, nullptr, nullptr, defaults.data());

    LilvNode* controlClass = lilv_new_uri (l.world, LV2_CORE__ControlPort);
    LilvNode* audioClass = lilv_new_uri (l.world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (l.world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (l.world, LV2_CORE__InputPort);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (l.plugin, i);
        // Every port is listed by its symbol, so SetPort, Port and the state callbacks can reach a
        // port by name.
        l.portBySymbol[lilv_node_as_string (lilv_port_get_symbol (l.plugin, port))] = i;
        const bool input = lilv_port_is_a (l.plugin, port, inputClass);

        if (lilv_port_is_a (l.plugin, port, controlClass))
        {
            // lilv reports NaN for a port without a default, and such a port starts at 0.
            l.controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (l.instance, i, &l.controls[i]);
        }
        else if (lilv_port_is_a (l.plugin, port, audioClass))
            (input ? l.audioInputs : l.audioOutputs).push_back (i);
        else if (lilv_port_is_a (l.plugin, port, atomClass) && wanted.urids)
        {
            // Like lv2apply, a host without URIDs leaves them unconnected.
            (input ? l.eventsIn : l.eventsOut) = (int) i;
            // The atom ports are connected once; Run rewrites the contents of both buffers before
            // each run.
            lilv_instance_connect_port (l.instance, i, input ? l.eventsInBuffer : l.eventsOutBuffer);
        }
    }

    for (auto* node : { controlClass, audioClass, atomClass, inputClass })
        lilv_node_free (node);

    lilv_instance_activate (l.instance);
}

Lv2TestHost::~Lv2TestHost() = default;

void Lv2TestHost::SetPort (const std::string& symbol, float value)
{
    // at() throws for an unknown symbol. The value is not clamped here; the plug-in reads it from
    // the connected float on the next Run.
    lilv->controls.at (lilv->portBySymbol.at (symbol)) = value;
}

float Lv2TestHost::Port (const std::string& symbol) const
{
    return lilv->controls.at (lilv->portBySymbol.at (symbol));
}

namespace
{
// lilv calls this for each port value in a state. Only float-sized values are applied, and any
// other size is ignored.
void SetPortValue (const char* symbol, void* host, const void* value, uint32_t size, uint32_t)
{
    if (size == sizeof (float))
    {
        float number;
        std::memcpy (&number, value, sizeof (number));
        static_cast<Lv2TestHost*> (host)->SetPort (symbol, number);
    }
}
} // namespace

// Finds the preset by its rdfs:label. With withState the plug-in's own state is restored along
// with the ports; without it only the port values are set, as a host without state support would
// set them.
void Lv2TestHost::ApplyPreset (const juce::String& label, bool withState)
{
    auto& l = *lilv;
    LilvNode* presetClass = lilv_new_uri (l.world, LV2_PRESETS__Preset);
    LilvNode* labelNode = lilv_new_uri (l.world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related (l.plugin, presetClass);
    LilvState* found = nullptr;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // The preset's resource has to be loaded before its label can be found in the world.
        lilv_world_load_resource (l.world, preset);
        LilvNodes* labels = lilv_world_find_nodes (l.world, preset, labelNode, nullptr);
        const bool match = labels != nullptr && lilv_nodes_size (labels) > 0
                        && label == lilv_node_as_string (lilv_nodes_get_first (labels));
        lilv_nodes_free (labels);
        if (match)
            found = lilv_state_new_from_world (l.world, &l.map, preset);
    }

    lilv_nodes_free (presets);
    lilv_node_free (labelNode);
    lilv_node_free (presetClass);

    if (found == nullptr)
        throw std::runtime_error ("no preset " + label.toStdString());

    if (withState)
        lilv_state_restore (found, l.instance, SetPortValue, this, 0, nullptr);
    else
        lilv_state_emit_port_values (found, SetPortValue, this);
    lilv_state_free (found);
}

void Lv2TestHost::LoadStateFile (const juce::File& stateFile)
{
    auto& l = *lilv;
    // The state's port values reach the control floats through SetPortValue during the restore.
    LilvState* state = lilv_state_new_from_file (l.world, &l.map, nullptr, stateFile.getFullPathName().toRawUTF8());
    if (state == nullptr)
        throw std::runtime_error ("no state in " + stateFile.getFullPathName().toStdString());
    lilv_state_restore (state, l.instance, SetPortValue, this, 0, nullptr);
    lilv_state_free (state);
}

std::string Lv2TestHost::SaveState()
{
    auto& l = *lilv;
    // Port values for the saved state come from the control floats as atom Floats; an unknown
    // symbol gives nullptr.
    const auto getValue = [] (const char* symbol, void* host, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& self = *static_cast<Lv2TestHost*> (host);
        const auto& controls = self.lilv->controls;
        const auto port = self.lilv->portBySymbol.find (symbol);
        if (port == self.lilv->portBySymbol.end())
            return nullptr;
        *size = sizeof (float);
        *type = self.lilv->Urid (LV2_ATOM__Float);
        return &controls[port->second];
    };
    // POD and portable flags tell the plug-in the state must hold plain data with no
    // machine-specific paths.
    LilvState* state = lilv_state_new_from_instance (l.plugin, l.instance, &l.map, nullptr, nullptr, nullptr, nullptr, getValue, this,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    char* text = lilv_state_to_string (l.world, &l.map, &l.unmap, state, "urn:halvex:test-state", nullptr);
    // An empty string stands for a state that lilv could not write.
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// The atom is forged into a local buffer and copied into the queue; the plug-in sees it only at
// the next Run, at the given frame of that run.
void Lv2TestHost::SendPatchSet (int frame, const juce::String& property, float value)
{
    auto& l = *lilv;
    uint8_t buffer[256];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &l.map);
    lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, l.Urid (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, l.Urid (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, l.Urid (property.toRawUTF8()));
    lv2_atom_forge_key (&forge, l.Urid (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
    // An atom's size field leaves out its own header, so the header is added to copy the whole
    // atom.
    const auto size = sizeof (LV2_Atom) + reinterpret_cast<LV2_Atom*> (buffer)->size;
    l.pending.push_back ({ frame, { buffer, buffer + size } });
}

void Lv2TestHost::SendPosition (int frame, double beatsPerMinute, float beatsPerBar, float speed)
{
    auto& l = *lilv;
    uint8_t buffer[256];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &l.map);
    lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, l.Urid (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, l.Urid (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, speed);
    lv2_atom_forge_key (&forge, l.Urid (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, (float) beatsPerMinute);
    lv2_atom_forge_key (&forge, l.Urid (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&forge, beatsPerBar);
    lv2_atom_forge_key (&forge, l.Urid (LV2_TIME__beatUnit));
    // The beat unit is always 4; no bar or beat position is sent, only speed, tempo and metre.
    lv2_atom_forge_int (&forge, 4);
    lv2_atom_forge_pop (&forge, &object);
    const auto size = sizeof (LV2_Atom) + reinterpret_cast<LV2_Atom*> (buffer)->size;
    l.pending.push_back ({ frame, { buffer, buffer + size } });
}

// The audio ports are connected to channel c modulo the channel count, starting at start, and the
// outputs overwrite the inputs in place: with a mono buffer, both ports of a stereo pair share
// channel 0.
void Lv2TestHost::Run (juce::AudioBuffer<float>& audio, int start, int numFrames)
{
    auto& l = *lilv;
    for (size_t c = 0; c < l.audioInputs.size(); ++c)
        lilv_instance_connect_port (l.instance, l.audioInputs[c], audio.getWritePointer ((int) c % audio.getNumChannels(), start));
    for (size_t c = 0; c < l.audioOutputs.size(); ++c)
        lilv_instance_connect_port (l.instance, l.audioOutputs[c], audio.getWritePointer ((int) c % audio.getNumChannels(), start));

    // Without a connected input atom port, the queued events are still cleared below, so they are
    // dropped.
    if (l.eventsIn >= 0)
    {
        // The events go as the test queued them, in or out of order.
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &l.map);
        lv2_atom_forge_set_buffer (&forge, l.eventsInBuffer, sizeof (l.eventsInBuffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& event : l.pending)
        {
            lv2_atom_forge_frame_time (&forge, event.frame);
            lv2_atom_forge_write (&forge, event.atom.data(), (uint32_t) event.atom.size());
        }
        lv2_atom_forge_pop (&forge, &sequence);

        // The output port gets an empty chunk that declares the whole buffer as free room for the
        // plug-in to write into; this is set again before every run.
        auto* out = reinterpret_cast<LV2_Atom*> (l.eventsOutBuffer);
        out->type = l.Urid (LV2_ATOM__Chunk);
        out->size = sizeof (l.eventsOutBuffer) - sizeof (LV2_Atom);
    }
    l.pending.clear();

    // numFrames may be 0; the tests use this to hand over port values and events without playing
    // any audio.
    lilv_instance_run (l.instance, (uint32_t) numFrames);
}

// Runs from start to the end of the buffer in runs of runLength, with the last one shortened: 1000
// frames in runs of 512 play as 512 and then 488. runLength must be positive, or the loop never
// ends.
void Lv2TestHost::Render (juce::AudioBuffer<float>& audio, int runLength, int start)
{
    for (; start < audio.getNumSamples(); start += runLength)
        Run (audio, start, std::min (runLength, audio.getNumSamples() - start));
}

void* Lv2TestHost::Handle() const
{
    // The plug-in's own LV2 handle for this instance.
    return lilv_instance_get_handle (lilv->instance);
}

} // namespace halvex::test
