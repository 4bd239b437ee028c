#include "AudioProcessorTolvane.h"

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

} // namespace juce
