/*
 * Loads a CLAP plug-in from a shared library, creates the first plug-in its factory offers,
 * activates it and drives it the way a host would. The thread that constructs the host counts as
 * the main thread, and an AudioThread of the host's own stands in for the audio thread; processing
 * and start or stop of processing are handed over to it. Each host extension callback checks the
 * thread it is called on with Expect and adds to counts kept by the owner. Parameter events queue
 * as raw bytes until the next process or flush, which consumes them. Output events gather until
 * TakeOutputEvents. Timers and file descriptors the plug-in registers are served by
 * RunTimersAndFileDescriptors.
 */
#include "ClapHost.h"

#include "../../plugin/clap/ClapExtensions.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace halvex::clap_host
{

/** A thread of the host's own that runs one piece of work at a time, waited for. */
class AudioThread
{
public:
    // The thread starts from the initialiser list, and it is the last member declared, so the
    // mutex, both condition variables, pending and stopping already exist when Loop first touches
    // them.
    AudioThread() : thread ([this] { Loop(); }) {}

    // Sets stopping under the lock so Loop sees it after waking. The lock also waits out any work
    // still running, because Loop holds the mutex while it runs work. join then returns once Loop
    // has left.
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Hands the loop a pointer to the caller's function and blocks until the loop clears it. The
    // work therefore runs on this object's thread and has finished when Run returns, and the
    // referenced function outlives its use.
    void Run (const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = &work;
        wake.notify_all();
        // The wait releases the mutex so Loop can take it, and it wakes only once the predicate
        // holds, whatever wakeups come earlier.
        done.wait (lock, [this] { return pending == nullptr; });
    }

    std::thread::id Id() const { return thread.get_id(); }

private:
    // Holds the mutex the whole time, including while the work runs, and gives it up only inside
    // wake.wait.
    void Loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            // Waiting with a predicate skips spurious wakeups. A stop request wins over pending
            // work.
            wake.wait (lock, [this] { return stopping || pending != nullptr; });
            if (stopping)
                return;
            (*pending)();
            // Clearing pending before notifying is exactly what Run's predicate waits on.
            pending = nullptr;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    // Points at the function passed to Run; null means there is no work to do.
    const std::function<void()>* pending = nullptr;
    bool stopping = false;
    std::thread thread;
};

// The host's state behind ClapHost. Its address is the host_data of the clap_host_t, which lets
// each plug-in callback find its way back here through Of.
struct ClapHost::Internals
{
    ClapHost& owner;
    Options options;
    void* module = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    clap_host_t host {};
    // Set by the member initialiser, so it is whichever thread constructed the ClapHost.
    std::thread::id mainThread = std::this_thread::get_id();
    std::unique_ptr<AudioThread> audio;
    bool active = false;

    // Events for the next block, each stored whole.
    std::vector<std::vector<uint8_t>> events;
    // Filled by the output lists of ProcessHere and Flush, and emptied only by TakeOutputEvents.
    std::vector<OutputEvent> outputs;
    clap_event_transport_t transport {};
    bool hasTransport = false;
    // The song position. Before each block it is written into the transport event, and after each
    // block it moves on while the transport plays.
    double transportBeats = 0.0, transportSeconds = 0.0;

    struct Timer
    {
        clap_id id;
        uint32_t period;
        // When the timer is next due; RunTimersAndFileDescriptors moves it one period past the
        // moment the timer fired.
        std::chrono::steady_clock::time_point next;
    };
    std::vector<Timer> timers;
    // Each registered descriptor with the flags the plug-in last gave for it.
    std::vector<std::pair<int, clap_posix_fd_flags_t>> fileDescriptors;

    explicit Internals (ClapHost& ownerIn) : owner (ownerIn) {}

    // Relies on host_data being set to this object when the host struct is filled in.
    static Internals& Of (const clap_host_t* host) { return *static_cast<Internals*> (host->host_data); }

    enum class Thread
    {
        main,
        audio,
        any
    };

    // A call on the wrong thread leaves its name in lastWrongCall and adds one to onWrongThread.
    // Thread::any accepts every thread. Thread::audio fails whenever no AudioThread exists yet.
    void Expect (Thread thread, const char* call)
    {
        const auto self = std::this_thread::get_id();
        const bool right = thread == Thread::any || (thread == Thread::main ? self == mainThread : (audio != nullptr && self == audio->Id()));
        if (! right)
        {
            owner.calls.lastWrongCall = call;
            ++owner.calls.onWrongThread;
        }
    }
};

namespace
{
using Thread = ClapHost::Internals::Thread;
ClapHost::Internals& HostOf (const clap_host_t* host) { return ClapHost::Internals::Of (host); }

// In the order of the CLAP struct: is_main_thread, then is_audio_thread, which answers false
// before the AudioThread exists.
const clap_host_thread_check_t threadCheck {
    [] (const clap_host_t* h) { return std::this_thread::get_id() == HostOf (h).mainThread; },
    [] (const clap_host_t* h) { return HostOf (h).audio != nullptr && std::this_thread::get_id() == HostOf (h).audio->Id(); },
};

// rescan, clear and request_flush. The last only counts flush requests and checks no thread, so
// any thread may make it.
const clap_host_params_t hostParams {
    [] (const clap_host_t* h, clap_param_rescan_flags)
    {
        HostOf (h).Expect (Thread::main, "params.rescan");
        ++HostOf (h).owner.Seen().rescans;
    },
    [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { HostOf (h).Expect (Thread::main, "params.clear"); },
    [] (const clap_host_t* h) { ++HostOf (h).owner.Seen().flushRequests; },
};

const clap_host_latency_t hostLatency {
    [] (const clap_host_t* h) { HostOf (h).Expect (Thread::main, "latency.changed"); },
};

// The plug-in must report a tail change from the audio thread; each report is counted.
const clap_host_tail_t hostTail {
    [] (const clap_host_t* h)
    {
        HostOf (h).Expect (Thread::audio, "tail.changed");
        ++HostOf (h).owner.Seen().tailChanges;
    },
};

// on_error and loaded, both expected on the main thread and counted separately.
const clap_host_preset_load_t hostPresets {
    [] (const clap_host_t* h, uint32_t, const char*, const char*, int32_t, const char*)
    {
        HostOf (h).Expect (Thread::main, "preset-load.on_error");
        ++HostOf (h).owner.Seen().presetErrors;
    },
    [] (const clap_host_t* h, uint32_t, const char*, const char*)
    {
        HostOf (h).Expect (Thread::main, "preset-load.loaded");
        ++HostOf (h).owner.Seen().presetsLoaded;
    },
};

// mark_dirty is only checked for its thread, not counted.
const clap_host_state_t hostState {
    [] (const clap_host_t* h) { HostOf (h).Expect (Thread::main, "state.mark_dirty"); },
};

// The new id is one more than the number of timers held at the time, so the first timer gets 1. A
// period of 0 is stored as 1 ms. next starts at now, so the timer is due on the first pass of
// RunTimersAndFileDescriptors.
const clap_host_timer_support_t hostTimers {
    [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& host = HostOf (h);
        host.Expect (Thread::main, "timer-support.register_timer");
        *id = (clap_id) host.timers.size() + 1;
        host.timers.push_back ({ *id, std::max (1u, period), std::chrono::steady_clock::now() });
        return true;
    },
    [] (const clap_host_t* h, clap_id id)
    {
        auto& host = HostOf (h);
        host.Expect (Thread::main, "timer-support.unregister_timer");
        host.timers.erase (std::remove_if (host.timers.begin(), host.timers.end(), [id] (auto& t) { return t.id == id; }), host.timers.end());
        return true;
    },
};

// Register adds an entry even for a descriptor already held. Modify rewrites the flags of every
// entry with that descriptor, and unregister removes all of them.
const clap_host_posix_fd_support_t hostFileDescriptors {
    [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& host = HostOf (h);
        host.Expect (Thread::main, "posix-fd-support.register_fd");
        host.fileDescriptors.emplace_back (fd, flags);
        return true;
    },
    [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& host = HostOf (h);
        host.Expect (Thread::main, "posix-fd-support.modify_fd");
        for (auto& watched : host.fileDescriptors)
            if (watched.first == fd)
                watched.second = flags;
        return true;
    },
    [] (const clap_host_t* h, int fd)
    {
        auto& host = HostOf (h);
        host.Expect (Thread::main, "posix-fd-support.unregister_fd");
        host.fileDescriptors.erase (std::remove_if (host.fileDescriptors.begin(), host.fileDescriptors.end(), [fd] (auto& w) { return w.first == fd; }),
                                    host.fileDescriptors.end());
        return true;
    },
};

// is_rescan_flag_supported answers false for every flag; rescan only checks its thread.
const clap_host_audio_ports_t hostAudioPorts {
    [] (const clap_host_t*, uint32_t) { return false; },
    [] (const clap_host_t* h, uint32_t) { HostOf (h).Expect (Thread::main, "audio-ports.rescan"); },
};

// Looks the id up by string comparison. An id not in the table gets null, which tells the plug-in
// the host lacks that extension.
const void* HostExtension (const clap_host_t*, const char* id)
{
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_THREAD_CHECK, &threadCheck },      { CLAP_EXT_PARAMS, &hostParams },
        { CLAP_EXT_LATENCY, &hostLatency },           { CLAP_EXT_TAIL, &hostTail },
        { CLAP_EXT_PRESET_LOAD, &hostPresets },       { CLAP_EXT_STATE, &hostState },
        { CLAP_EXT_TIMER_SUPPORT, &hostTimers },      { CLAP_EXT_POSIX_FD_SUPPORT, &hostFileDescriptors },
        { CLAP_EXT_AUDIO_PORTS, &hostAudioPorts },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}

// Returns whatever get_extension gives, cast to the asked type, so it is null when the plug-in
// lacks the extension.
template <typename Extension>
const Extension* PluginExtension (const clap_plugin_t* plugin, const char* id)
{
    return static_cast<const Extension*> (plugin->get_extension (plugin, id));
}
} // namespace

//==============================================================================
ClapHost::ClapHost (const std::string& clapFile, Options options) : internals (std::make_unique<Internals> (*this))
{
    // The steps run in order: open the library, init the entry, find the factory, fill in the
    // host, start the audio thread, create and init the plug-in, select mono if asked, then
    // activate. Any failed step throws.
    auto& in = *internals;
    in.options = options;
    // RTLD_NOW resolves every symbol at open, so a library with unresolved symbols fails here
    // rather than later in a call.
    in.module = dlopen (clapFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (in.module == nullptr)
        throw std::runtime_error (std::string ("cannot open ") + clapFile + ": " + dlerror());

    in.entry = static_cast<const clap_plugin_entry_t*> (dlsym (in.module, "clap_entry"));
    if (in.entry == nullptr || ! clap_version_is_compatible (in.entry->clap_version) || ! in.entry->init (clapFile.c_str()))
        throw std::runtime_error (clapFile + " has no clap_entry this host can use");

    const auto* factory = static_cast<const clap_plugin_factory_t*> (in.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
        throw std::runtime_error (clapFile + " has no plug-in factory");

    // Fills clap_version, host_data, name, vendor, url, version and get_extension.
    // request_restart, request_process and request_callback do nothing.
    in.host = { CLAP_VERSION_INIT, &in, "halvex tests", "TolVANE", "", "1.0.0", HostExtension,
                [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {} };
    // Created before the plug-in, so thread-check answers and Expect see the audio thread during
    // create, init and activation.
    in.audio = std::make_unique<AudioThread>();

    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    // Only the factory's first descriptor is ever used.
    plugin = factory->create_plugin (factory, &in.host, descriptor->id);
    if (plugin == nullptr || ! plugin->init (plugin))
        throw std::runtime_error (clapFile + ": the plug-in did not start");

    // Mono picks the audio ports configuration with id 1; a plug-in that lacks it or refuses it
    // throws.
    if (options.mono)
    {
        const auto* configs = PluginExtension<clap_plugin_audio_ports_config_t> (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
        if (configs == nullptr || ! configs->select (plugin, 1))
            throw std::runtime_error (clapFile + " takes no mono configuration");
    }

    if (! Activate())
        throw std::runtime_error (clapFile + " did not activate");
}

// Teardown reverses construction. The audio thread must still exist during Deactivate, which runs
// stop_processing on it, and the library is closed only after the plug-in is destroyed and the
// entry deinitialised.
ClapHost::~ClapHost()
{
    auto& in = *internals;
    if (plugin != nullptr)
    {
        Deactivate();
        plugin->destroy (plugin);
    }
    in.audio.reset();
    if (in.entry != nullptr)
        in.entry->deinit();
    if (in.module != nullptr)
        dlclose (in.module);
}

const void* ClapHost::Extension (const char* id) const { return plugin->get_extension (plugin, id); }

// Does nothing more when already active. activate runs on the calling thread with a minimum of 1
// frame and the options' maximum block length, while start_processing runs on the audio thread,
// which is where CLAP expects it.
bool ClapHost::Activate()
{
    auto& in = *internals;
    if (in.active)
        return true;
    if (! plugin->activate (plugin, in.options.sampleRate, 1, in.options.maxBlockLength))
        return false;
    bool started = false;
    OnAudioThread ([&] { started = plugin->start_processing (plugin); });
    in.active = started;
    return started;
}

// Stops processing on the audio thread first and then deactivates on the calling thread, the
// reverse of Activate.
void ClapHost::Deactivate()
{
    auto& in = *internals;
    if (! in.active)
        return;
    OnAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
    in.active = false;
}

void ClapHost::OnAudioThread (const std::function<void()>& work) { internals->audio->Run (work); }

//==============================================================================
std::vector<clap_param_info_t> ClapHost::Parameters() const
{
    // Holds one entry for each index whose get_info succeeds, and is empty when the plug-in has no
    // params extension.
    std::vector<clap_param_info_t> result;
    if (const auto* params = PluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS))
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            if (params->get_info (plugin, i, &info))
                result.push_back (info);
        }
    return result;
}

// Needs an exact name match and takes the first one found. The list is rebuilt on every call.
clap_id ClapHost::ParameterId (const std::string& name) const
{
    for (const auto& info : Parameters())
        if (name == info.name)
            return info.id;
    throw std::runtime_error ("no parameter named " + name);
}

double ClapHost::Value (clap_id id) const
{
    // The -1 is never returned: a failed get_value throws instead.
    double value = -1.0;
    if (const auto* params = PluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS); params == nullptr || ! params->get_value (plugin, id, &value))
        throw std::runtime_error ("no value for parameter " + std::to_string (id));
    return value;
}

std::string ClapHost::Text (clap_id id, double value) const
{
    // A zeroed 256-byte buffer. A failed conversion gives an empty string.
    char text[256] {};
    if (const auto* params = PluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS); params == nullptr || ! params->value_to_text (plugin, id, value, text, sizeof (text)))
        return {};
    return text;
}

// The provider's init declares its locations through the indexer, which records only their kinds.
// Metadata is then read from each location of plug-in kind, and every preset it begins becomes a
// name and load-key pair. Only the factory's first provider is used.
std::vector<std::pair<std::string, std::string>> ClapHost::FactoryPresets() const
{
    auto& in = *internals;
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*> (in.entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (factory == nullptr || factory->count (factory) == 0)
        return {};

    struct Found
    {
        std::vector<std::pair<std::string, std::string>> presets;
        std::vector<uint32_t> locationKinds;
    } found;

    clap_preset_discovery_indexer_t indexer {};
    indexer.clap_version = { 1, 2, 0 };
    indexer.name = "halvex tests";
    indexer.indexer_data = &found;
    // Filetypes, soundpacks and extension requests are all accepted and ignored; this indexer
    // keeps only location kinds.
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* location)
    {
        static_cast<Found*> (i->indexer_data)->locationKinds.push_back (location->kind);
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };

    const auto* provider = factory->create (factory, &indexer, factory->get_descriptor (factory, 0)->id);
    if (provider == nullptr || ! provider->init (provider))
        return {};

    clap_preset_discovery_metadata_receiver_t receiver {};
    receiver.receiver_data = &found;
    // The receiver keeps only what begin_preset gives; every other metadata callback ignores its
    // input.
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {};
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key)
    {
        static_cast<Found*> (r->receiver_data)->presets.emplace_back (name, key);
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver_t*, const clap_universal_plugin_id_t*) {};
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver_t*, uint32_t) {};
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver_t*, clap_timestamp_t, clap_timestamp_t) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {};

    // Only plug-in-kind locations are read, each with a null location, the same pair LoadPreset
    // passes to from_location.
    for (const auto kind : found.locationKinds)
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
            provider->get_metadata (provider, kind, nullptr, &receiver);
    provider->destroy (provider);
    return found.presets;
}

// The load key is one from FactoryPresets. False when the plug-in lacks preset-load or refuses the
// key.
bool ClapHost::LoadPreset (const std::string& loadKey)
{
    const auto* presets = PluginExtension<clap_plugin_preset_load_t> (plugin, CLAP_EXT_PRESET_LOAD);
    return presets != nullptr && presets->from_location (plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, loadKey.c_str());
}

juce::MemoryBlock ClapHost::SaveState() const
{
    juce::MemoryBlock bytes;
    // Takes at most 1000 bytes per write, so the plug-in must keep writing what is left. A
    // 2500-byte state arrives in writes of 1000, 1000 and 500.
    const clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                  {
                                      // A short write now and then, as some hosts' streams do.
                                      const auto taken = std::min<uint64_t> (size, 1000);
                                      static_cast<juce::MemoryBlock*> (s->ctx)->append (data, (size_t) taken);
                                      return (int64_t) taken;
                                  } };
    const auto* state = PluginExtension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    if (state == nullptr || ! state->save (plugin, &stream))
        throw std::runtime_error ("the plug-in did not save its state");
    return bytes;
}

bool ClapHost::LoadState (const void* data, size_t size)
{
    struct Reading
    {
        const uint8_t* data;
        size_t left;
    } reading { static_cast<const uint8_t*> (data), size };
    // Gives at most 777 bytes per read. A 2000-byte state reads as 777, 777 and 446, then 0, which
    // marks the end.
    const clap_istream_t stream { &reading, [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
                                  {
                                      auto& r = *static_cast<Reading*> (s->ctx);
                                      const auto taken = std::min<uint64_t> ({ wanted, r.left, 777 });
                                      if (taken == 0)
                                          return 0; // an empty state has no bytes to point at

                                      std::memcpy (buffer, r.data, (size_t) taken);
                                      r.data += taken;
                                      r.left -= (size_t) taken;
                                      return (int64_t) taken;
                                  } };
    const auto* state = PluginExtension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    return state != nullptr && state->load (plugin, &stream);
}

// Zero tail when the plug-in lacks the tail extension.
uint32_t ClapHost::Tail() const
{
    const auto* tail = PluginExtension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);
    return tail != nullptr ? tail->get (plugin) : 0;
}

// Zero latency when the plug-in lacks the latency extension.
uint32_t ClapHost::Latency() const
{
    const auto* latency = PluginExtension<clap_plugin_latency_t> (plugin, CLAP_EXT_LATENCY);
    return latency != nullptr ? latency->get (plugin) : 0;
}

//==============================================================================
namespace
{
    /** A parameter event for `id` at `frame`, of any note, port, channel and key. */
    template <typename Event>
    Event ParameterEvent (uint16_t type, clap_id id, uint32_t frame)
    {
        Event event {};
        // The header is size, time (the frame within the block), space id, type and no flags.
        event.header = { sizeof (event), frame, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        event.param_id = id;
        event.note_id = -1;
        // -1 in note_id, port, channel and key leaves the event unrestricted by any of them.
        event.port_index = event.channel = event.key = -1;
        return event;
    }
} // namespace

// Copies the event's bytes into a vector of their own, so the caller's event may go away. Each
// vector holds one whole event, and its first bytes are read back as the header.
template <typename Event>
void ClapHost::Send (const Event& event)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&event);
    internals->events.emplace_back (bytes, bytes + sizeof (event));
}

void ClapHost::SendValue (clap_id id, uint32_t frame, double value)
{
    auto event = ParameterEvent<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE, id, frame);
    event.value = value;
    Send (event);
}

void ClapHost::SendModulation (clap_id id, uint32_t frame, double amount)
{
    auto event = ParameterEvent<clap_event_param_mod_t> (CLAP_EVENT_PARAM_MOD, id, frame);
    event.amount = amount;
    Send (event);
}

// A tempo of zero or less turns the transport off for the next blocks. The song position is left
// as it is, so it carries on from where it stood.
void ClapHost::SetTransport (double beatsPerMinute, int numerator, int denominator, bool playing)
{
    auto& in = *internals;
    in.hasTransport = beatsPerMinute > 0.0;
    in.transport = {};
    in.transport.header = { sizeof (in.transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    in.transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE
                       | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    if (playing)
        in.transport.flags |= CLAP_TRANSPORT_IS_PLAYING;
    in.transport.tempo = beatsPerMinute;
    in.transport.tsig_num = (uint16_t) numerator;
    in.transport.tsig_denom = (uint16_t) denominator;
}

namespace
{
// The clap struct's ctx is this object, so the list must stay where it was built while the plug-in
// reads it. An index past the end gives null.
struct EventList
{
    std::vector<const clap_event_header_t*> headers;
    clap_input_events_t in { this, [] (const clap_input_events_t* e) { return (uint32_t) static_cast<const EventList*> (e->ctx)->headers.size(); },
                             [] (const clap_input_events_t* e, uint32_t i)
                             {
                                 const auto& list = *static_cast<const EventList*> (e->ctx);
                                 return i < list.headers.size() ? list.headers[i] : nullptr;
                             } };
};

// Keeps parameter values and gesture begins and ends, with gestures stored at value 0. Every other
// event is accepted and dropped.
struct OutputList
{
    std::vector<ClapHost::OutputEvent>* outputs;
    clap_output_events_t out { this, [] (const clap_output_events_t* e, const clap_event_header_t* header)
                               {
                                   auto& list = *static_cast<OutputList*> (e->ctx)->outputs;
                                   if (header->type == CLAP_EVENT_PARAM_VALUE)
                                   {
                                       const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
                                       list.push_back ({ header->type, event->param_id, event->value });
                                   }
                                   else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
                                   {
                                       const auto* event = reinterpret_cast<const clap_event_param_gesture_t*> (header);
                                       list.push_back ({ header->type, event->param_id, 0.0 });
                                   }
                                   return true;
                               } };
};
} // namespace

// A single block on the audio thread; a refusal turns into an exception on the calling thread.
void ClapHost::Process (juce::AudioBuffer<float>& audio, int start, int numFrames)
{
    bool processed = false;
    OnAudioThread ([&] { processed = ProcessHere (audio, start, numFrames); });
    if (! processed)
        throw std::runtime_error ("the plug-in refused to process");
}

// One handover to the audio thread for the whole render: a host plays block after block there.
void ClapHost::Render (juce::AudioBuffer<float>& audio, int blockLength)
{
    bool processed = true;
    OnAudioThread ([&]
    {
        // Blocks run one after another within a single handover. 1000 samples with a block length
        // of 256 go out as 256, 256, 256 and 232, stopping at the first refusal.
        for (int start = 0; processed && start < audio.getNumSamples(); start += blockLength)
            processed = ProcessHere (audio, start, std::min (blockLength, audio.getNumSamples() - start));
    });
    if (! processed)
        throw std::runtime_error ("the plug-in refused to process");
}

// Must run on the audio thread. Input and output share the same channel pointers, so the plug-in
// processes in place on one port each way, and every queued event goes into this one block.
bool ClapHost::ProcessHere (juce::AudioBuffer<float>& audio, int start, int numFrames)
{
    auto& in = *internals;
    const auto channels = (uint32_t) audio.getNumChannels();
    std::vector<float*> pointers;
    for (uint32_t c = 0; c < channels; ++c)
        pointers.push_back (audio.getWritePointer ((int) c, start));

    clap_audio_buffer_t inputs {}, outputs {};
    inputs.data32 = outputs.data32 = pointers.data();
    inputs.channel_count = outputs.channel_count = channels;

    EventList events;
    for (const auto& event : in.events)
        events.headers.push_back (reinterpret_cast<const clap_event_header_t*> (event.data()));
    OutputList outputList { &in.outputs };

    const double rate = in.options.sampleRate;
    // The double positions are rounded into CLAP's fixed-point beat and second units.
    in.transport.song_pos_beats = (clap_beattime) std::llround (in.transportBeats * (double) CLAP_BEATTIME_FACTOR);
    in.transport.song_pos_seconds = (clap_sectime) std::llround (in.transportSeconds * (double) CLAP_SECTIME_FACTOR);

    clap_process_t process {};
    // -1 tells the plug-in that no steady sample time is given.
    process.steady_time = -1;
    process.frames_count = (uint32_t) numFrames;
    process.transport = in.hasTransport ? &in.transport : nullptr;
    process.audio_inputs = &inputs;
    process.audio_outputs = &outputs;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &events.in;
    process.out_events = &outputList.out;

    const auto status = plugin->process (plugin, &process);
    // Queued events are used up even when process reports an error.
    in.events.clear();

    // At a 48000 rate, 480 frames at 120 BPM move the position on by 0.01 seconds and 0.01 × 120 /
    // 60 = 0.02 beats.
    if (in.hasTransport && (in.transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0)
    {
        in.transportSeconds += numFrames / rate;
        in.transportBeats += numFrames / rate * in.transport.tempo / 60.0;
    }
    return status != CLAP_PROCESS_ERROR;
}

// Delivers the queued events through the params flush, outside of processing, on the calling
// thread. The events are cleared even when the plug-in has no params extension.
void ClapHost::Flush()
{
    auto& in = *internals;
    EventList events;
    for (const auto& event : in.events)
        events.headers.push_back (reinterpret_cast<const clap_event_header_t*> (event.data()));
    OutputList outputList { &in.outputs };
    if (const auto* params = PluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS))
        params->flush (plugin, &events.in, &outputList.out);
    in.events.clear();
}

std::vector<ClapHost::OutputEvent> ClapHost::TakeOutputEvents()
{
    // Leaves the list empty, so every output event is returned only once.
    return std::exchange (internals->outputs, {});
}

// Each pass waits up to 5 ms on the registered descriptors, reports the readable ones, then fires
// each timer that is due. The passes repeat until the given time has gone by.
void ClapHost::RunTimersAndFileDescriptors (int forMilliseconds)
{
    auto& in = *internals;
    const auto* timerSupport = PluginExtension<clap_plugin_timer_support_t> (plugin, CLAP_EXT_TIMER_SUPPORT);
    const auto* fdSupport = PluginExtension<clap_plugin_posix_fd_support_t> (plugin, CLAP_EXT_POSIX_FD_SUPPORT);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (forMilliseconds);

    while (std::chrono::steady_clock::now() < end)
    {
        std::vector<pollfd> watched;
        for (const auto& [fd, flags] : in.fileDescriptors)
            watched.push_back ({ fd, (short) ((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0 });
        // With no descriptors registered, poll only sleeps for up to 5 ms, which paces the loop.
        poll (watched.data(), watched.size(), 5);

        for (const auto& ready : watched)
            if ((ready.revents & POLLIN) != 0 && fdSupport != nullptr)
                fdSupport->on_fd (plugin, ready.fd, CLAP_POSIX_FD_READ);

        const auto now = std::chrono::steady_clock::now();
        // Walks a copy, so on_timer may register or unregister timers without spoiling the loop.
        // The new due time goes only to an entry still held: a timer with a 20 ms period that
        // fires at t is next due at t + 20 ms, unless it was unregistered.
        for (auto& timer : std::vector<Internals::Timer> (in.timers))
            if (now >= timer.next && timerSupport != nullptr)
            {
                timerSupport->on_timer (plugin, timer.id);
                for (auto& kept : in.timers)
                    if (kept.id == timer.id)
                        kept.next = now + std::chrono::milliseconds (kept.period);
            }
    }
}

} // namespace halvex::clap_host
