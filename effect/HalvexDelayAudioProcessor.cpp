#include "HalvexDelayAudioProcessor.h"

#include "../editor/HalvexDelayAudioProcessorEditor.h"

static_assert (DelayEngine::maxFramesPerRun == juce::AudioProcessorTolvane::maxFramesPerRun);

HalvexDelayAudioProcessor::HalvexDelayAudioProcessor()
{
    CreateParameters();
    AddFactoryPrograms();

    PublishTail();
    tailWorker->Add (this, [this] { PublishTail(); });
}

HalvexDelayAudioProcessor::~HalvexDelayAudioProcessor()
{
    tailWorker->Remove (this);
}

const juce::String HalvexDelayAudioProcessor::getName() const   { return "TolVANE Halvex Delay"; }

// The rate for the tail before the first block: the framework's own record of it is the message
// thread's, and the tail's worker must not read it.
void HalvexDelayAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    AudioProcessorTolvane::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    announcedRate.store (sampleRate, std::memory_order_relaxed);
}

void HalvexDelayAudioProcessor::releaseResources()              {}
bool HalvexDelayAudioProcessor::acceptsMidi() const             { return false; }
bool HalvexDelayAudioProcessor::producesMidi() const            { return false; }
bool HalvexDelayAudioProcessor::isMidiEffect() const            { return false; }
bool HalvexDelayAudioProcessor::hasEditor() const               { return true; }

// How long a host must keep processing after the input stops, for the settings of the moment
// and the host's last tempo. Hosts ask from any thread, the audio thread too, and some of them
// after every block: this is the last answer the worker published.
double HalvexDelayAudioProcessor::getTailLengthSeconds() const
{
    return tail.Seconds();
}

// A host that changes the settings and asks how long to keep rendering gets the new answer:
// published here, before the call that changed them returns, when it is longer.
void HalvexDelayAudioProcessor::SettingsChanged()
{
    PublishTail();
}

void HalvexDelayAudioProcessor::PublishTail()
{
    double rate = tailClockRate.load (std::memory_order_relaxed);
    if (rate <= 0.0) // no block yet: the rate the host prepared for, as the first block will
    {
        const double hostRate = announcedRate.load (std::memory_order_relaxed);
        rate = hostRate > 999.0 && hostRate < 10000000001.0 ? hostRate : 96000.0;
    }
    const auto settings = TailSettingsOf (ReadControls(), rate, tailClockBarSeconds.load (std::memory_order_relaxed),
                                          tailLineA.load (std::memory_order_relaxed), tailLineB.load (std::memory_order_relaxed));

    const juce::ScopedLock scope (publishing);
    tail.Publish (settings, audioSeconds.load (std::memory_order_relaxed));
}

juce::AudioProcessorEditor* HalvexDelayAudioProcessor::createEditor()
{
    return new HalvexDelayAudioProcessorEditor (*this);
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

//==============================================================================
// The engine's hooks. The frame loop calls them on the audio thread.

// Hosts report 0 or nonsense before they start; the last plausible rate stands in.
double HalvexDelayAudioProcessor::ProcessingRate() noexcept
{
    double sampleRate = getSampleRate();
    if (sampleRate > 999.0 && sampleRate < 10000000001.0)
        lastValidSampleRate = sampleRate;
    else
        sampleRate = lastValidSampleRate;

    return (double) oversamplingFactor * sampleRate;
}

// With a host's modulation, where it gives one (the knobs themselves stay where they are). A
// host's automation brings an update at each of its points: a host that never modulated costs
// none of it.
EngineControls HalvexDelayAudioProcessor::ReadControls() const noexcept
{
    const auto& p = params;
    EngineControls knobs { p.input->get(),   p.stereo->get(),  p.mix->get(),     p.feedback->get(), p.timeA->get(),  p.timeB->get(),
                           p.mode->get(),    p.units->get(),   p.hpFreq->get(),  p.lpFreq->get(),   p.eqBoost->get(), p.eqFreq->get(),
                           p.lfoAmnt->get(), p.lfoSped->get(), p.chorus->get(),  p.comp->get() };
    if (! EverModulated())
        return knobs;

    int index = 0;
    for (float* knob : { &knobs.input, &knobs.stereo, &knobs.mix, &knobs.feedback, &knobs.timeA, &knobs.timeB, &knobs.mode,
                         &knobs.units, &knobs.hpFreq, &knobs.lpFreq, &knobs.eqBoost, &knobs.eqFreq, &knobs.lfoAmnt,
                         &knobs.lfoSped, &knobs.chorus, &knobs.comp })
        *knob = Modulated (index++, *knob);
    return knobs;
}

// The host gives one position per block in every plug-in format.
HostTempo HalvexDelayAudioProcessor::ReadHostTempo() const
{
    HostTempo tempo;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition(); position.hasValue())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue())
            {
                tempo.hasBpm = true;
                tempo.bpm = *bpm;
            }
            if (const auto signature = position->getTimeSignature(); signature.hasValue())
            {
                tempo.hasNumerator = true;
                tempo.numerator = signature->numerator;
            }
        }
    }
    return tempo;
}

void HalvexDelayAudioProcessor::UpdateControls()
{
    engine.Update (ReadControls());
}

void HalvexDelayAudioProcessor::BeginBlock (juce::AudioBuffer<float>&, int numFrames)
{
    engine.Prepare (ProcessingRate());
    engine.SetTempo (ReadHostTempo());

    const auto clock = engine.CurrentClock();
    audioSeconds.store (audioSeconds.load (std::memory_order_relaxed) + numFrames / clock.rate, std::memory_order_relaxed);
    tailClockRate.store (clock.rate, std::memory_order_relaxed);
    tailClockBarSeconds.store (clock.barSeconds, std::memory_order_relaxed);
    tailLineA.store (clock.lineA, std::memory_order_relaxed);
    tailLineB.store (clock.lineB, std::memory_order_relaxed);
}

// While a tone knob still slews, the next frame needs fresh coefficients; only an update moves
// the slew, so the engine asks for one.
int HalvexDelayAudioProcessor::ProcessFrames (juce::StereoFrame* frames, int numFrames)
{
    const int done = engine.ProcessFrames (frames, numFrames);
    if (engine.WantsUpdate())
        controlUpdatePending.store (true, std::memory_order_relaxed);
    return done;
}

juce::StereoFrame HalvexDelayAudioProcessor::ProcessFrame (juce::StereoFrame input)
{
    ProcessFrames (&input, 1);
    return input;
}
