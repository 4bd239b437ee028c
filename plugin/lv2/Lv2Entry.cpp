// The plug-in's LV2 entry point: the host's calls, handed to one Lv2Instance per instance.
#include "Lv2Instance.h"
#include "Lv2Uris.h"

#include <cstring>

namespace halvex::lv2
{
namespace
{
    // Turns the opaque handle back into the instance that the instantiate callback below created;
    // every other callback goes through it.
    Lv2Instance& InstanceOf (LV2_Handle handle) { return *static_cast<Lv2Instance*> (handle); }

    // The state extension's save and restore, each forwarded to the instance; the flags and
    // features arguments are ignored.
    const LV2_State_Interface stateInterface {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
        {
            return InstanceOf (handle).Save (store, state);
        },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
        {
            return InstanceOf (handle).Restore (retrieve, state);
        }
    };

    // Kept at namespace scope so the pointer that toRawUTF8 hands the descriptor stays valid for
    // as long as the library is loaded.
    const juce::String pluginUri = uris::plugin;

    // Fields in LV2 order: URI, instantiate, connect_port, activate, run, deactivate, cleanup,
    // extension_data. Activate and deactivate do nothing because the constructor already prepares
    // the processor.
    const LV2_Descriptor descriptor {
        pluginUri.toRawUTF8(),
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        {
            try
            {
                // The bundle path is ignored; the constructor reads urid:map and options from the
                // features.
                return new Lv2Instance (sampleRate, features);
            }
            catch (const std::exception&)
            {
                return nullptr; // out of memory: the host is told the instance could not be made
            }
        },
        [] (LV2_Handle handle, uint32_t port, void* data) { InstanceOf (handle).Connect (port, data); },
        [] (LV2_Handle) {},
        [] (LV2_Handle handle, uint32_t numFrames) { InstanceOf (handle).Run (numFrames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle handle) { delete &InstanceOf (handle); },
        [] (const char* uri) -> const void*
        {
            // Only the state interface is offered; any other extension URI gets null.
            return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
        }
    };
} // namespace
} // namespace halvex::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The library holds a single plug-in, so only index 0 answers; a host asking for further
    // indices gets null and stops.
    return index == 0 ? &halvex::lv2::descriptor : nullptr;
}
