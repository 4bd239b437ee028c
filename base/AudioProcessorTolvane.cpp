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
    modulation[(size_t) parameterIndex].store (offset, std::memory_order_relaxed);
    controlUpdatePending.store (true, std::memory_order_release);
}

float AudioProcessorTolvane::Modulated (int parameterIndex, float value) const noexcept
{
    if (! isPositiveAndBelow (parameterIndex, maxModulatedParameters))
        return value;
    const auto offset = modulation[(size_t) parameterIndex].load (std::memory_order_relaxed);
    return exactlyEqual (offset, 0.0f) ? value : jlimit (0.0f, 1.0f, value + offset);
}

} // namespace juce
