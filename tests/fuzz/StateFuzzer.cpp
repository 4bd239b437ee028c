// Hands arbitrary bytes to the settings state, as a damaged or hostile project file would,
// then checks that the instance is still sound: every parameter in range, the saved state
// restores into a fresh instance and saves again unchanged, and a factory program loads and
// plays. A broken rule aborts, which libFuzzer records as a crash with its input.

#include "../../effect/HalvexDelayAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The filters glide at 3 units a second and hold programs back meanwhile: a third of a
// second at most, so this is plenty.
constexpr int maxSettlingBlocks = (int) (sampleRate / 2) / blockSize;

void Require (bool condition, const char* rule)
{
    if (condition)
        return;

    std::fprintf (stderr, "state fuzzer: broken rule: %s\n", rule);
    std::abort();
}

void RequireParametersInRange (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        Require (value >= 0.0f && value <= 1.0f, "every parameter lies within 0..1");
    }
}

/** The XML text of a saved state with the time of saving blanked out: nothing else may differ. */
std::string TextWithoutDate (const juce::MemoryBlock& block)
{
    Require (block.getSize() >= 9, "a saved state holds a document");

    std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    const std::string key = " date_modified=\"";
    if (const auto start = text.find (key); start != std::string::npos)
        if (const auto end = text.find ('"', start + key.size()); end != std::string::npos)
            text.erase (start + key.size(), end - start - key.size());
    return text;
}

juce::MemoryBlock Save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A quiet sine in both channels, so the feedback path has something to chew on. */
void PlayBlock (juce::AudioProcessor& processor, int numFrames)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) (i + 7 * channel)));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            Require (std::isfinite (buffer.getSample (channel, i)), "the output stays finite");
}

void Prepare (juce::AudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

int ProgramFor (const uint8_t* data, size_t size, int numPrograms)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    return (int) (sum % (unsigned) numPrograms);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    HalvexDelayAudioProcessor first;
    first.setStateInformation (data, (int) size);
    RequireParametersInRange (first);
    const auto saved = Save (first);

    HalvexDelayAudioProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    RequireParametersInRange (second);
    Require (TextWithoutDate (Save (second)) == TextWithoutDate (saved),
             "save, restore and save again gives the same document");

    // Programs load only once the engine has caught up with the restored state.
    Prepare (second);
    for (int block = 0; block == 0 || second.controlUpdatePending; ++block)
    {
        Require (block < maxSettlingBlocks, "the engine settles after a restore");
        PlayBlock (second, blockSize);
    }

    const int program = ProgramFor (data, size, second.getNumPrograms());
    second.setCurrentProgram (program);
    Require (second.lastLoadedProgram == program, "a program loads once the engine has settled");
    RequireParametersInRange (second);
    PlayBlock (second, blockSize);
    return 0;
}
