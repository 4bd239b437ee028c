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
bool HalvexDelayAudioProcessor::acceptsMidi() const             { return false; }
bool HalvexDelayAudioProcessor::producesMidi() const            { return false; }
bool HalvexDelayAudioProcessor::isMidiEffect() const            { return false; }
bool HalvexDelayAudioProcessor::hasEditor() const               { return true; }

// How long a host must keep processing after the input stops, for the settings of the moment
// and the host's last tempo. Hosts ask from any thread, some of them often: this reads only
// atomics, and the last answer is kept for the same settings.
double HalvexDelayAudioProcessor::getTailLengthSeconds() const
{
    const auto& p = params;
    EchoTailSettings settings;
    settings.rate = tailClockRate.load (std::memory_order_relaxed);
    settings.barSeconds = tailClockBarSeconds.load (std::memory_order_relaxed);
    settings.lineA = tailLineA.load (std::memory_order_relaxed);
    settings.lineB = tailLineB.load (std::memory_order_relaxed);
    if (settings.rate <= 0.0) // no block yet: the rate the host announced, as the first block will
    {
        const double hostRate = getSampleRate();
        settings.rate = hostRate > 999.0 && hostRate < 10000000001.0 ? hostRate : 96000.0;
    }

    settings.input = p.input->get();
    settings.mix = p.mix->get();
    settings.feedback = p.feedback->get();
    settings.timeA = p.timeA->get();
    settings.timeB = p.timeB->get();
    settings.mode = p.mode->get();
    settings.units = p.units->get();
    settings.hpFreq = p.hpFreq->get();
    settings.lpFreq = p.lpFreq->get();
    settings.eqBoost = p.eqBoost->get();
    settings.eqFreq = p.eqFreq->get();
    settings.lfoAmnt = p.lfoAmnt->get();
    settings.lfoSped = p.lfoSped->get();
    settings.chorus = p.chorus->get();
    return tailCache.TailSeconds (settings);
}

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
