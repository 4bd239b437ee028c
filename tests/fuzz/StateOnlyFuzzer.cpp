// Hands arbitrary bytes to the settings state and checks what a restore must leave behind:
// every parameter in range, a refusal that changes nothing, and a saved state that restores into a second instance and saves
// again unchanged. No audio and no programs (the state fuzzer does those), so it runs far more
// inputs a second.

#include "../../effect/HalvexDelayAudioProcessor.h"
#include "FuzzRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <limits>

namespace
{
using namespace halvex::fuzz;

/** Two instances for the whole run: building one costs two 4 MiB delay lines, far more than a
    restore. Each input starts from what a fresh instance holds (default values, no kept
    attributes), so its outcome does not depend on the inputs before it. The input's own
    allocations are freed before it ends, so that libFuzzer's leak check is not woken for
    nothing. */
struct Instances
{
    HalvexDelayAudioProcessor first, second;
    std::string freshText;

    Instances()
    {
        const auto fresh = Save (first);
        freshText = TextWithoutDate (fresh);
        RequireSoundRoundTrip (first, second, fresh.getData(), (int) fresh.getSize());
        Reset();
    }

    void Reset()
    {
        for (auto* processor : { &first, &second })
        {
            for (auto* parameter : processor->getParameters())
                parameter->setValue (parameter->getDefaultValue());
            processor->settingsAttributes.clear();
        }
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

    auto& [first, second, freshText] = *instances;
    const juce::ScopeGuard reset { [] { instances->Reset(); } };

    first.setStateInformation (data, (int) size);
    RequireParametersInRange (first);
    const auto saved = Save (first);

    // A host that can be told no gets the bytes refused whole, or read as the road above reads them.
    if (second.RestoreState (data, (int) size))
        Require (TextWithoutDate (Save (second)) == TextWithoutDate (saved), "an accepted state reads as setStateInformation reads it");
    else
        Require (TextWithoutDate (Save (second)) == freshText, "a refused state changes nothing");
    instances->Reset();

    // Most inputs are refused and leave the fresh state, whose round trip was checked at the start.
    if (TextWithoutDate (saved) == freshText)
        return 0;

    second.setStateInformation (saved.getData(), (int) saved.getSize());
    RequireParametersInRange (second);
    Require (TextWithoutDate (Save (second)) == TextWithoutDate (saved),
             "save, restore and save again gives the same document");
    return 0;
}
