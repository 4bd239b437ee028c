#pragma once

// The rules every state fuzzer checks. A broken rule aborts, which libFuzzer records as a
// crash with its input.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace halvex::fuzz
{
inline void Require (bool condition, const char* rule)
{
    if (condition)
        return;

    std::fprintf (stderr, "state fuzzer: broken rule: %s\n", rule);
    std::abort();
}

inline void RequireParametersInRange (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        Require (value >= 0.0f && value <= 1.0f, "every parameter lies within 0..1");
    }
}

inline juce::MemoryBlock Save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The XML text of a saved state with the time of saving blanked out: nothing else may differ. */
inline std::string TextWithoutDate (const juce::MemoryBlock& block)
{
    Require (block.getSize() >= 9, "a saved state holds a document");

    std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    const std::string key = " date_modified=\"";
    if (const auto start = text.find (key); start != std::string::npos)
        if (const auto end = text.find ('"', start + key.size()); end != std::string::npos)
            text.erase (start + key.size(), end - start - key.size());
    return text;
}

/** Restores `data` into `first`, saves it, restores that into `second` and saves again: the
    parameters stay in range and the two saved documents agree. Returns the first save. */
inline juce::MemoryBlock RequireSoundRoundTrip (juce::AudioProcessor& first, juce::AudioProcessor& second,
                                                const void* data, int size)
{
    first.setStateInformation (data, size);
    RequireParametersInRange (first);
    auto saved = Save (first);

    second.setStateInformation (saved.getData(), (int) saved.getSize());
    RequireParametersInRange (second);
    Require (TextWithoutDate (Save (second)) == TextWithoutDate (saved),
             "save, restore and save again gives the same document");
    return saved;
}
} // namespace halvex::fuzz
