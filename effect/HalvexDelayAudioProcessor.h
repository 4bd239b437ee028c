#pragma once

#include "../base/AudioParameterFloatTolvane.h"
#include "../base/AudioProcessorTolvane.h"
#include "PublishedTail.h"
#include "engine/DelayEngine.h"

#include <array>
#include <string>
#include <vector>

/** The plug-in around the delay engine: its sixteen parameters, factory programs and saved
    state, and the frame loop of its base, whose hooks hand the knobs, the host's tempo and the
    frames to the engine.
*/
class HalvexDelayAudioProcessor final : public juce::AudioProcessorTolvane
{
public:
    using Parameter = juce::AudioParameterFloatTolvane;

    HalvexDelayAudioProcessor();
    ~HalvexDelayAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void UpdateControls() override;
    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override;
    int ProcessFrames (juce::StereoFrame* frames, int numFrames) override;
    void BeginBlock (juce::AudioBuffer<float>& buffer, int numFrames) override;
    void SettingsChanged() override;

    //==============================================================================
    /** The sixteen parameters in registration order; the framework owns them. */
    struct ParameterSet
    {
        Parameter* input = nullptr;
        Parameter* stereo = nullptr;
        Parameter* mix = nullptr;
        Parameter* feedback = nullptr;
        Parameter* timeA = nullptr;
        Parameter* timeB = nullptr;
        Parameter* mode = nullptr;
        Parameter* units = nullptr;
        Parameter* hpFreq = nullptr;
        Parameter* lpFreq = nullptr;
        Parameter* eqBoost = nullptr;
        Parameter* eqFreq = nullptr;
        Parameter* lfoAmnt = nullptr;
        Parameter* lfoSped = nullptr;
        Parameter* chorus = nullptr;
        Parameter* comp = nullptr;
    };

    std::vector<std::string> modeNames;
    std::vector<std::string> unitNames;
    ParameterSet params;

    /** Works the tail out for the settings and the host's clock of the moment and publishes it:
        what the shared worker does every few milliseconds. Never on the audio thread. */
    void PublishTail();

    /** What the engine holds now, for tests: taken on the audio thread or with none running. */
    DelayEngine::View View() const noexcept { return engine.Inside(); }

private:
    //==============================================================================
    double ProcessingRate() noexcept;
    EngineControls ReadControls() const noexcept;
    HostTempo ReadHostTempo() const;

    void CreateParameters();
    void AddFactoryPrograms();
    Parameter* Register (Parameter* parameter);

    DelayEngine engine; // belongs to the audio thread

    // The host's clock as the last block saw it, and the audio played, for the tail's worker.
    std::atomic<double> tailClockRate { 0.0 }; // 0 until the first block
    std::atomic<double> announcedRate { 0.0 }; // what the host last prepared for; 0 before it did
    std::atomic<double> tailClockBarSeconds { EchoTailSettings {}.barSeconds };
    std::atomic<double> tailLineA { -1.0 }, tailLineB { -1.0 }; // frames, −1 until the first block
    std::atomic<double> audioSeconds { 0.0 };
    static_assert (std::atomic<double>::is_always_lock_free);

    PublishedTail tail;
    juce::CriticalSection publishing; // the worker and the message thread; never the audio thread
    juce::SharedResourcePointer<TailWorker> tailWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexDelayAudioProcessor)
};
