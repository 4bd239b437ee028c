#include "HalvexDelayAudioProcessor.h"

#include "../editor/HalvexDelayAudioProcessorEditor.h"

HalvexDelayAudioProcessor::HalvexDelayAudioProcessor()
{
    CreateParameters();
    AddFactoryPrograms();
}

HalvexDelayAudioProcessor::~HalvexDelayAudioProcessor() = default;

const juce::String HalvexDelayAudioProcessor::getName() const   { return "TolVANE Halvex Delay"; }
void HalvexDelayAudioProcessor::releaseResources()              {}
double HalvexDelayAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool HalvexDelayAudioProcessor::acceptsMidi() const             { return false; }
bool HalvexDelayAudioProcessor::producesMidi() const            { return false; }
bool HalvexDelayAudioProcessor::isMidiEffect() const            { return false; }
bool HalvexDelayAudioProcessor::hasEditor() const               { return true; }

juce::AudioProcessorEditor* HalvexDelayAudioProcessor::createEditor()
{
    return new HalvexDelayAudioProcessorEditor (*this);
}

HalvexDelayAudioProcessor::EngineView HalvexDelayAudioProcessor::View() const noexcept
{
    EngineView view;
    view.samplesPerBar = timing.samplesPerBar;
    view.delayTargets = lastDelayTargets;
    view.delayLength = timing.delayLength;
    view.crossFeed = timing.crossFeed;
    view.feedbackPolarity = timing.feedbackPolarity;

    view.unitsIndex = unitsIndex;
    view.modeIndex = modeIndex;
    view.inputGain = inputGain;
    view.wetGain = wetGain;
    view.dryGain = dryGain;
    view.feedbackGain = feedbackGain;
    view.leakCoefficient = leakCoefficient;
    view.eqBoost = eqBoost;
    view.eqFrequency = eqFrequency;
    view.lfoIncrement = lfoIncrement;
    view.compThreshold = compThreshold;

    view.integratorState = integratorState;
    view.chorusPhaseA = chorusPhaseA;
    view.chorusPhaseB = chorusPhaseB;
    view.chorusOffsets = chorusOffsets;
    view.toneLowpass = toneLowpass;
    view.toneHighpass = toneHighpass;
    view.peakingEq = peakingEq;
    view.compGain = compGain;
    view.eqLfoPhases = eqLfoPhases;
    return view;
}

// Mono in with mono out, or stereo in with stereo out; nothing else.
bool HalvexDelayAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                      : layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                    : layouts.getMainInputChannelSet();
    return input == output;
}
