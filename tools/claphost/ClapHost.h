#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/events.h>
#include <clap/ext/params.h>
#include <clap/plugin.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvex::clap_host
{

/** A small CLAP host of our own, for the tests and for rendering through a .clap: the module
    opened as a host opens it, one instance, its parameters, state, presets and tail, and blocks
    processed on an audio thread of the host's own with events at any frame, a transport and a
    check that the plug-in calls the host only on the threads the CLAP documentation names.
*/
class ClapHost
{
public:
    struct Options
    {
        double sampleRate = 48000.0;
        uint32_t maxBlockLength = 4096;
        bool mono = false;
    };

    /** Loads and activates the plug-in; throws std::runtime_error when it cannot. */
    explicit ClapHost (const std::string& clapFile, Options options);
    ClapHost (const std::string& clapFile) : ClapHost (clapFile, Options {}) {}
    ~ClapHost();

    const clap_plugin_t& Plugin() const noexcept { return *plugin; }
    const void* Extension (const char* id) const;

    //==============================================================================
    // On the main thread, as a host calls them.
    std::vector<clap_param_info_t> Parameters() const;
    clap_id ParameterId (const std::string& name) const;
    double Value (clap_id id) const;
    std::string Text (clap_id id, double value) const;

    std::vector<std::pair<std::string, std::string>> FactoryPresets() const; // name, load key
    bool LoadPreset (const std::string& loadKey);

    juce::MemoryBlock SaveState() const;
    bool LoadState (const void* data, size_t size);

    uint32_t Tail() const;
    uint32_t Latency() const;

    void Deactivate();
    bool Activate();

    //==============================================================================
    // Events for the next block, at a frame of it, in the order given.
    void SendValue (clap_id id, uint32_t frame, double value);
    void SendModulation (clap_id id, uint32_t frame, double amount);

    /** The host's transport, sent with every block; none when the tempo is 0. */
    void SetTransport (double beatsPerMinute, int numerator, int denominator, bool playing);

    /** `numFrames` of `audio` from `start`, in place, processed on the host's audio thread. */
    void Process (juce::AudioBuffer<float>& audio, int start, int numFrames);
    void Render (juce::AudioBuffer<float>& audio, int blockLength);

    /** Values and gestures from the value flush, on the main thread, when nothing processes. */
    void Flush();

    struct OutputEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    std::vector<OutputEvent> TakeOutputEvents();

    //==============================================================================
    /** What the plug-in asked of the host, and the calls it made on a thread the documentation
        does not allow. */
    struct Calls
    {
        std::atomic<int> rescans { 0 }, flushRequests { 0 }, tailChanges { 0 }, presetsLoaded { 0 }, presetErrors { 0 };
        std::atomic<int> onWrongThread { 0 };
        std::string lastWrongCall;
    };
    Calls& Seen() noexcept { return calls; }

    /** Timers and file descriptors the plug-in registered, serviced on the main thread. */
    void RunTimersAndFileDescriptors (int forMilliseconds);

    /** Work on the host's audio thread, waited for. */
    void OnAudioThread (const std::function<void()>& work);

    struct Internals;

private:
    bool ProcessHere (juce::AudioBuffer<float>& audio, int start, int numFrames);
    /** Queues an event for the next block. */
    template <typename Event>
    void Send (const Event& event);

    std::unique_ptr<Internals> internals;
    const clap_plugin_t* plugin = nullptr;
    Calls calls;
};

} // namespace halvex::clap_host
