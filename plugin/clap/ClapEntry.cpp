// The plug-in's CLAP entry point: its factory, which makes one ClapPlugin per instance, and a
// preset-discovery factory that lists the factory programs for a host's preset browser.
#include "../format/CreateProcessor.h"
#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>

#include <cstring>
#include <new>

namespace halvex::clap
{
namespace
{
// Feature tags for the host's browser. The list ends with nullptr because CLAP reads tags until it
// meets a null entry.
const char* features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_STEREO,
                               CLAP_PLUGIN_FEATURE_MONO, nullptr };

// The one plug-in this library exposes. Both the factory's index lookup and the id check in create
// use this record.
const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    HALVEX_CLAP_ID,
    "TolVANE Halvex Delay",
    "TolVANE",
    HALVEX_WEBSITE,
    "",
    "",
    HALVEX_VERSION,
    "A stereo delay: two lines in sixteenths, seconds or milliseconds, five routings, and a compressor, filters and a swept equaliser in the feedback",
    features,
};

// The factory reports a count of one, gives out the descriptor only at index zero, and returns
// null for any other index.
const clap_plugin_factory_t pluginFactory {
    [] (const clap_plugin_factory_t*) { return 1u; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        // Refuses unknown ids, missing arguments and hosts whose CLAP version is incompatible. The
        // host then gets null and no instance is built.
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        // nothrow makes a failed allocation return null, so no exception crosses the C boundary.
        auto* plugin = new (std::nothrow) ClapPlugin (host, &descriptor);
        // Plugin() exposes the clap_plugin_t the instance fills in. The instance frees itself
        // through that record's destroy.
        return plugin != nullptr ? plugin->Plugin() : nullptr;
    },
};

//==============================================================================
// The factory programs, inside the plug-in: their number is the key preset-load takes.
const clap_preset_discovery_provider_descriptor_t providerDescriptor {
    { 1, 2, 0 },
    HALVEX_CLAP_ID ".factory-programs",
    "TolVANE Halvex Delay factory programs",
    "TolVANE",
};

// Holds the provider record the host sees, together with the indexer it was created for.
// provider_data points back to this struct so that each callback can find the indexer.
struct ProgramProvider
{
    clap_preset_discovery_provider_t provider;
    const clap_preset_discovery_indexer_t* indexer;
};

// Builds a throwaway processor only to read its program names. Each program's load key is its
// decimal index, the same form LoadPreset parses. It returns true even when the receiver stops the
// listing early.
bool ListPrograms (const clap_preset_discovery_metadata_receiver_t& receiver)
{
    // Declared before the processor, so JUCE stays initialised until after the processor is
    // destroyed, because locals are destroyed in reverse order.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto processor = format::CreateProcessor (juce::AudioProcessor::wrapperType_Undefined);
    const clap_universal_plugin_id_t plugin { "clap", descriptor.id };

    for (int i = 0; i < processor->getNumPrograms(); ++i)
    {
        const auto key = juce::String (i);
        // A false return from begin_preset means the host wants no more presets, so the loop ends
        // there.
        if (! receiver.begin_preset (&receiver, processor->getProgramName (i).toRawUTF8(), key.toRawUTF8()))
            break;
        // Ties each preset to this plug-in's CLAP id, so the host offers it only for this plug-in.
        receiver.add_plugin_id (&receiver, &plugin);
        receiver.set_flags (&receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver.add_creator (&receiver, "TolVANE");
    }
    return true;
}

const clap_preset_discovery_factory_t presetFactory {
    [] (const clap_preset_discovery_factory_t*) { return 1u; },
    [] (const clap_preset_discovery_factory_t*, uint32_t index) { return index == 0 ? &providerDescriptor : nullptr; },
    [] (const clap_preset_discovery_factory_t*, const clap_preset_discovery_indexer_t* indexer, const char* id)
        -> const clap_preset_discovery_provider_t*
    {
        // Only this one provider id is served. Any other request, or a missing indexer, gets null.
        if (indexer == nullptr || id == nullptr || std::strcmp (id, providerDescriptor.id) != 0)
            return nullptr;

        // Value-initialised, so every callback pointer starts as null before being set below.
        auto* provider = new (std::nothrow) ProgramProvider {};
        if (provider == nullptr)
            return nullptr;
        provider->indexer = indexer;
        provider->provider.desc = &providerDescriptor;
        provider->provider.provider_data = provider;
        provider->provider.init = [] (const clap_preset_discovery_provider_t* p)
        {
            // Recovers the indexer stored at creation through provider_data.
            const auto& host = *static_cast<ProgramProvider*> (p->provider_data)->indexer;
            const clap_preset_discovery_location_t location { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "TolVANE Halvex Delay",
                                                              CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
            // Declares one location of the PLUGIN kind with a null path. init fails when the
            // indexer lacks declare_location or refuses the location.
            return host.declare_location != nullptr && host.declare_location (&host, &location);
        };
        // Frees the whole ProgramProvider that create allocated, reached through provider_data.
        provider->provider.destroy = [] (const clap_preset_discovery_provider_t* p) { delete static_cast<ProgramProvider*> (p->provider_data); };
        provider->provider.get_metadata = [] (const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                                              const clap_preset_discovery_metadata_receiver_t* receiver)
        {
            // Answers only for the location declared in init, meaning the PLUGIN kind with a null
            // path. Any other location returns false without listing anything.
            return kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr && receiver != nullptr && ListPrograms (*receiver);
        };
        provider->provider.get_extension = [] (const clap_preset_discovery_provider_t*, const char*) -> const void* { return nullptr; };
        return &provider->provider;
    },
};
} // namespace
} // namespace halvex::clap

// The library-level entry. init accepts any bundle path, and deinit has nothing to release.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    {
        // A null factory id is answered with null rather than passed to strcmp.
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0)
            return &halvex::clap::pluginFactory;
        // Both the final and the draft preset-discovery ids map to the same factory.
        if (std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 || std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
            return &halvex::clap::presetFactory;
        return nullptr;
    },
};
