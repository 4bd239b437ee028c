// Hands arbitrary bytes to the settings state, as a damaged or hostile project file would,
// then checks that the instance is still sound: every parameter in range, the saved state
// restores into a fresh instance and saves again unchanged, and a factory program loads and
// plays. The state-only fuzzer checks the first two far faster.

#include "../../effect/HalvexDelayAudioProcessor.h"
#include "FuzzRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using namespace halvex::fuzz;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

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

    HalvexDelayAudioProcessor first, second;
    RequireSoundRoundTrip (first, second, data, (int) size);

    // Right after a restore a request counts as the host's echo of its program parameter.
    const int program = ProgramFor (data, size, second.getNumPrograms());
    second.setCurrentProgram (program);
    Require (second.lastLoadedProgram == -1, "a program request right after a restore loads nothing");

    Prepare (second);
    PlayBlock (second, blockSize);
    second.setCurrentProgram (program);
    Require (second.lastLoadedProgram == program, "a program loads once a block has been played");
    RequireParametersInRange (second);
    PlayBlock (second, blockSize);
    return 0;
}
