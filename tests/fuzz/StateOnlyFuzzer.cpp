// Hands arbitrary bytes to the settings state and checks what a restore must leave behind:
// every parameter in range, and a saved state that restores into a second instance and saves
// again unchanged. No audio and no programs (the state fuzzer does those), so it runs
// thousands of inputs a second.

#include "../../effect/HalvexDelayAudioProcessor.h"
#include "FuzzRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <limits>

namespace
{
using namespace halvex::fuzz;

/** Two instances for the whole run: building one costs two 4 MiB delay lines, far more than a
    restore. Each input starts from the state of a fresh instance, so its outcome does not
    depend on the inputs before it. */
struct Instances
{
    HalvexDelayAudioProcessor first, second;
    juce::MemoryBlock fresh = Save (first);

    void Reset()
    {
        first.setStateInformation (fresh.getData(), (int) fresh.getSize());
        second.setStateInformation (fresh.getData(), (int) fresh.getSize());
    }
};

Instances* instances = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    static Instances both; // gone before JUCE shuts down
    instances = &both;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    instances->Reset();
    RequireSoundRoundTrip (instances->first, instances->second, data, (int) size);
    return 0;
}
