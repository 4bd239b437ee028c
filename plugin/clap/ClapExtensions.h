/*
 * Declares plain C types inside extern "C", so their layout matches what a C host expects. There
 * are function tables the plug-in fills and hands out from get_extension, tables the host supplies
 * and the plug-in fetches by the same ids, and the records passed between them. Preset discovery
 * runs from the factory that the entry point returns, to a provider it creates, to the host's
 * metadata receiver. The plug-in then loads a chosen preset by the location kind, location and
 * load key that discovery reported.
 */
#pragma once

// The CLAP extensions this plug-in offers that the packaged CLAP headers (Debian's dpf-source, CLAP
// 1.1) do not declare, written from the CLAP documentation: the tail, the audio ports'
// configurations, file descriptors in the host's loop, and the factory programs for a host's
// preset browser (preset discovery and loading, CLAP 1.2). Their layouts are the ABI hosts use.

#include <clap/plugin.h>
#include <clap/string-sizes.h>

#include <cstdint>

extern "C" {

//==============================================================================
static constexpr const char CLAP_EXT_TAIL[] = "clap.tail";

// The plug-in's table: the host asks how long output goes on after the input falls silent.
typedef struct clap_plugin_tail
{
    uint32_t (*get) (const clap_plugin_t* plugin); // in frames; INT32_MAX and above: endless
} clap_plugin_tail_t;

// The host's table: the plug-in calls changed when its tail length differs from the last one it
// reported.
typedef struct clap_host_tail
{
    void (*changed) (const clap_host_t* host); // [audio-thread]
} clap_host_tail_t;

//==============================================================================
static constexpr const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

// One selectable port layout. Each count is for one direction, and the main port's channel count
// and type are given separately for input and output.
typedef struct clap_audio_ports_config
{
    // The value the host passes back to select, to pick this layout.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    // A port type string, such as the CLAP mono or stereo type. It may be null when the type is
    // not named.
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;

// The host counts the layouts, reads each one by index into a caller-owned record, and selects one
// by its id.
typedef struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    bool (*select) (const clap_plugin_t* plugin, clap_id config_id); // [main-thread, deactivated]
} clap_plugin_audio_ports_config_t;

//==============================================================================
static constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

// Bit flags that can be ORed together to say which readiness of a descriptor to watch or report.
enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

// The host calls on_fd when a registered descriptor becomes ready in the way the flags say.
typedef struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

// Called by the plug-in to add a descriptor to the host's loop, to change its flags, or to remove
// it. Each returns false when the host refuses.
typedef struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

//==============================================================================
typedef uint64_t clap_timestamp_t;

// Names a plug-in across plug-in formats: the format's ABI name together with its id within that
// format.
typedef struct clap_universal_plugin_id
{
    const char* abi; // "clap"
    const char* id;
} clap_universal_plugin_id_t;

// A host may ask for either the final or the draft id. The entry point answers both with the same
// factory.
static constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
static constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

// Kinds of preset location. Presets of the PLUGIN kind live inside the plug-in rather than in
// files.
enum
{
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // presets inside the plug-in; the location is null
};

// Bit flags for a location or a preset. They can be combined.
enum
{
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

// Host-owned callbacks that receive the presets a provider lists. ListPrograms calls begin_preset
// with a name and a load key, then the add_ and set_ calls for that preset. It stops as soon as
// begin_preset returns false.
typedef struct clap_preset_discovery_metadata_receiver
{
    void* receiver_data;
    // Lets a provider report an operating-system error code and a message when it cannot read a
    // location.
    void (*on_error) (const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error, const char* error_message);
    bool (*begin_preset) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* name, const char* load_key);
    void (*add_plugin_id) (const struct clap_preset_discovery_metadata_receiver* receiver, const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
    void (*set_flags) (const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* description);
    void (*set_timestamps) (const struct clap_preset_discovery_metadata_receiver* receiver, clap_timestamp_t creation_time,
                            clap_timestamp_t modification_time);
    void (*add_feature) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info) (const struct clap_preset_discovery_metadata_receiver* receiver, const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

// Describes a preset file type by its extension. The factory programs here need none, because they
// are not files.
typedef struct clap_preset_discovery_filetype
{
    const char* name;
    const char* description;
    const char* file_extension;
} clap_preset_discovery_filetype_t;

// One place where presets are found: content flags, a display name, a kind from the location enum,
// and a path that is null for the PLUGIN kind.
typedef struct clap_preset_discovery_location
{
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;
} clap_preset_discovery_location_t;

// A named pack of presets. Presets link to it by id through set_soundpack_id.
typedef struct clap_preset_discovery_soundpack
{
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp_t release_timestamp;
} clap_preset_discovery_soundpack_t;

// Identifies a provider. Its id is the string the host passes to the factory's create.
typedef struct clap_preset_discovery_provider_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

// One provider instance. provider_data is the provider's own pointer, and destroy must free
// whatever create allocated. In this plug-in, init declares the locations and get_metadata lists
// the presets at one of them.
typedef struct clap_preset_discovery_provider
{
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool (*init) (const struct clap_preset_discovery_provider* provider);
    void (*destroy) (const struct clap_preset_discovery_provider* provider);
    bool (*get_metadata) (const struct clap_preset_discovery_provider* provider, uint32_t location_kind, const char* location,
                          const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension) (const struct clap_preset_discovery_provider* provider, const char* extension_id);
} clap_preset_discovery_provider_t;

// The host side of discovery. A provider declares its file types, locations and soundpacks through
// these calls, and each returns false when refused.
typedef struct clap_preset_discovery_indexer
{
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype) (const struct clap_preset_discovery_indexer* indexer, const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location) (const struct clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack) (const struct clap_preset_discovery_indexer* indexer, const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension) (const struct clap_preset_discovery_indexer* indexer, const char* extension_id);
} clap_preset_discovery_indexer_t;

// Lists the provider descriptors by index and creates a provider for a matching id. create returns
// null on a mismatch.
typedef struct clap_preset_discovery_factory
{
    uint32_t (*count) (const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor) (const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t* (*create) (const struct clap_preset_discovery_factory* factory,
                                                       const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;

//==============================================================================
static constexpr const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
// The draft id for the same table. The plug-in answers both ids.
static constexpr const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// Loads a preset identified by the same location kind, location and load key that discovery
// reported for it.
typedef struct clap_plugin_preset_load
{
    bool (*from_location) (const clap_plugin_t* plugin, uint32_t location_kind, const char* location, const char* load_key);
} clap_plugin_preset_load_t;

// The plug-in reports failures through on_error and success through loaded, echoing the preset's
// location kind, location and key.
typedef struct clap_host_preset_load
{
    void (*on_error) (const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key, int32_t os_error,
                      const char* msg);
    void (*loaded) (const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key);
} clap_host_preset_load_t;

} // extern "C"
