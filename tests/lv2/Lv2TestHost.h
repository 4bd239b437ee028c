#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test
{

/** The built LV2 bundle in a small host of the tests' own, on lilv (the library LV2 hosts are
    built on): the features it offers are the test's choice, from everything a DAW offers to
    nothing at all (as lilv's lv2apply offers), and so are its ports, its events and the length
    of every run.
*/
/** What the host offers the plug-in. */
struct Lv2Features
{
    bool urids = true;   // urid:map, and with it the event ports
    bool options = true; // opts:options with the block lengths
    int maxBlockLength = 512;
};

class Lv2TestHost
{
public:
    using Features = Lv2Features;

    /** Nothing at all, as lv2apply offers. */
    static Features None() { return { false, false, 0 }; }

    /** Instantiates the plug-in from the bundle at `rate`; throws when it cannot. */
    Lv2TestHost (const juce::File& bundle, double rate, Features features = {});
    ~Lv2TestHost();

    void SetPort (const std::string& symbol, float value);
    float Port (const std::string& symbol) const;

    /** A preset the bundle lists, by label: its port values, and its state too when asked. */
    void ApplyPreset (const juce::String& label, bool withState);

    /** A saved state (a state.ttl of jalv's or Ardour's): its state, then its port values. */
    void LoadStateFile (const juce::File& stateFile);

    /** The plug-in's state and this host's port values as lilv saves them (Turtle). */
    std::string SaveState();

    /** Events for the next run, at a frame of it. */
    void SendPatchSet (int frame, const juce::String& property, float value);
    void SendPosition (int frame, double beatsPerMinute, float beatsPerBar, float speed);

    /** One run of the plug-in over `numFrames` of `audio` from `start`, in place. */
    void Run (juce::AudioBuffer<float>& audio, int start, int numFrames);

    /** `audio` from `start` to its end in runs of `runLength` frames. */
    void Render (juce::AudioBuffer<float>& audio, int runLength, int start = 0);

    void* Handle() const;

private:
    struct Lilv;
    std::unique_ptr<Lilv> lilv;
};

} // namespace halvex::test
