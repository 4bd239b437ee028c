/*
 * Sets up the processor with stereo input and output buses, prepares per-play state, and stores a
 * host's per-parameter modulation offsets, which Modulated adds.
 */
#include "AudioProcessorTolvane.h"

#include <cmath>

namespace juce
{

AudioProcessorTolvane::AudioProcessorTolvane()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", AudioChannelSet::stereo(), true)
                          .withOutput ("Output", AudioChannelSet::stereo(), true))
{
}

AudioProcessorTolvane::~AudioProcessorTolvane() = default;

void AudioProcessorTolvane::prepareToPlay (double /* the hooks read getSampleRate() */, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = maximumExpectedSamplesPerBlock;
    controlUpdatePending = true;
    // Room for every parameter's points is made here, so AddParameterPoint need not allocate.
    parameterPoints.reserve ((size_t) (getParameters().size() * parameterPointsPerParameter));
}

void AudioProcessorTolvane::releaseResources()
{
}

void AudioProcessorTolvane::BeginBlock (AudioBuffer<float>&, int)
{
}

void AudioProcessorTolvane::SetModulation (int parameterIndex, float offset) noexcept
{
    if (! isPositiveAndBelow (parameterIndex, maxModulatedParameters) || ! std::isfinite (offset))
        return;
    // Only a nonzero offset sets everModulated, and it stays set.
    if (! exactlyEqual (offset, 0.0f))
        everModulated.store (true, std::memory_order_relaxed);
    modulation[(size_t) parameterIndex].store (offset, std::memory_order_relaxed);
    // Release pairs with TakeControlUpdateRequest's acquire, so the next update reads this offset.
    controlUpdatePending.store (true, std::memory_order_release);
}

} // namespace juce
