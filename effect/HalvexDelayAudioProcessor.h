#pragma once

#include "../base/AudioParameterFloatTolvane.h"
#include "../base/AudioProcessorTolvane.h"
#include "EchoTail.h"
#include "FeedbackProcessors.h"
#include "ModulationAhead.h"

#include <array>
#include <string>
#include <vector>

/** The stereo delay: two differenced delay lines with tone and dynamics in their
    feedback path, tempo-synchronised lengths and five routings.

    Final, so that the frame's calls to its own members need no virtual dispatch.
*/
class HalvexDelayAudioProcessor final : public juce::AudioProcessorTolvane
{
public:
    using Parameter = juce::AudioParameterFloatTolvane;

    HalvexDelayAudioProcessor();
    ~HalvexDelayAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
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

    //==============================================================================
    /** A copy of what the engine last derived and holds, for tests that check inner values:
        the frame's timing, some control values, and the filters' designs and states. Taken on
        the audio thread (or with no audio running); nothing in the engine reads it. */
    struct EngineView
    {
        // Timing of the last frame.
        float samplesPerBar = 0.0f;
        juce::StereoFrame delayTargets {};
        juce::StereoFrame delayLength {};
        bool crossFeed = false;
        float feedbackPolarity = 1.0f;

        // Control values of the last update.
        int unitsIndex = 0;
        int modeIndex = 0;
        float inputGain = 0.0f;
        float wetGain = 0.0f;
        float dryGain = 0.0f;
        float feedbackGain = 0.0f;
        float leakCoefficient = 0.0f;
        float eqBoost = 0.0f;
        float eqFrequency = 0.0f;
        float lfoIncrement = 0.0f;
        float compThreshold = 0.0f;

        // Delay network and feedback path.
        juce::StereoFrame integratorState {};
        float chorusPhaseA = 0.0f;
        float chorusPhaseB = 0.0f;
        juce::StereoFrame chorusOffsets {}; // where the last frame with chorus read the lines
        OnePoleLowpass toneLowpass;
        OnePoleHighpass toneHighpass;
        PeakingEqualiser peakingEq;
        juce::StereoFrame compGain {};
        std::array<float, 3> eqLfoPhases {};
    };

    EngineView View() const noexcept;

private:
    //==============================================================================
    // Audio engine. Everything below belongs to the audio thread.

    /** What the timing stage decided for the current frame. */
    struct FrameTiming
    {
        float samplesPerBar = 0.0f;
        juce::StereoFrame delayLength { 1.0f, 1.0f };   // frames, at least 1
        std::array<juce::uint32, 2> ringOffset { 1, 1 }; // the lengths' whole frames, in the ring
        bool crossFeed = false;
        float feedbackPolarity = 1.0f;
    };

    /** Everything the control update reads apart from the two slewing filter knobs: the rate
        and one reading of each other knob, from which every control value is derived. */
    struct ControlInputs
    {
        double rate = 0.0;
        float input = 0.0f, stereo = 0.0f, mix = 0.0f, feedback = 0.0f, timeA = 0.0f, timeB = 0.0f, mode = 0.0f,
              units = 0.0f, eqBoost = 0.0f, eqFreq = 0.0f, lfoAmnt = 0.0f, lfoSped = 0.0f, chorus = 0.0f, comp = 0.0f;
    };

    /** Frames per frame a delay length glides by, so that a retimed delay bends like tape. */
    static constexpr float delayFollowerStep = 0.05f;

    /** No knob drives the chorus speed. */
    static constexpr float chorusSpeed = 0.5f;

    // Control values, derived from the parameters by UpdateControls.
    juce::int16 unitsIndex = 0;
    juce::int16 modeIndex = 0;
    float timeA = 1.0f;
    int wholeTimeA = 1;
    float timeB = 1.0f;
    int wholeTimeB = 1;
    float inputGain = 0.0f;
    float stereoWidth = 0.0f;
    float wetGain = 0.0f;
    float dryGain = 0.0f;
    float feedbackGain = 0.0f;
    float eqBoost = 0.0f;
    float eqFrequency = 0.0f;
    float lfoAmount = 0.0f;
    float lfoIncrement = 0.0f;
    float chorusAmount = 0.0f;
    float compThreshold = 1.0f;
    float leakCoefficient = 1.0f;
    bool filtersGliding = false;         // a filter knob is still slewing toward its value
    ControlInputs lastControlInputs;     // what the control values above were derived from

    // The host's clock as the last block saw it, for the tail, which any thread may ask for.
    std::atomic<double> tailClockRate { 0.0 }; // 0 until the first block
    std::atomic<double> tailClockBarSeconds { EchoTailSettings {}.barSeconds };
    std::atomic<double> tailLineA { -1.0 }, tailLineB { -1.0 }; // frames, −1 until the first block
    static_assert (std::atomic<double>::is_always_lock_free);
    mutable EchoTailCache tailCache;

    // Delay timing.
    struct HostMetre // the host's tempo and bar as it last gave them; 120 BPM in 4 before it does
    {
        float beatsPerSecond = 2.0f;
        int beatsPerBar = 4;
    };
    HostMetre hostMetre;
    double blockRate = 96000.0;       // the processing rate, read once per block
    bool delayTargetsStale = true;    // the controls or the host's position moved since the targets were set
    bool delayLengthsSettled = false; // both lengths sit on their targets, so a frame moves nothing
    juce::StereoFrame lastDelayTargets {};
    juce::ValueFollower delayFollowerA { 0.0f, 0.0f, delayFollowerStep };
    juce::ValueFollower delayFollowerB { 0.0f, 0.0f, delayFollowerStep };
    FrameTiming timing;

    // Delay lines: each holds the negative first difference of its feed.
    juce::HeapBlock<float, true> delayLineA { ring::size, true }; // throws std::bad_alloc if it must
    juce::HeapBlock<float, true> delayLineB { ring::size, true };
    juce::uint32 writeIndex = 0;
    juce::StereoFrame integratorState {};
    juce::StereoFrame previousFeed {};
    float chorusPhaseA = 0.0f;
    float chorusPhaseB = 0.0f;
    juce::StereoFrame chorusOffsets {};
    float chorusDepth = 0.0f; // frames: the knob's share of 1/100 s at the block's rate
    float chorusRate = 0.0f;  // radians per frame of oscillator A
    ahead::Chorus chorusAhead;

    // Feedback path.
    OnePoleLowpass toneLowpass;
    OnePoleHighpass toneHighpass;
    OnePoleHighpass compSidechainFilter;
    PeakingEqualiser peakingEq;
    juce::StereoFrame compGain {};
    float compRecovery = 0.0f; // per frame: 10 / fs
    std::array<float, 3> eqLfoPhases {};
    ahead::EqSweep eqSweepAhead;

    void CreateParameters();
    void AddFactoryPrograms();
    Parameter* Register (Parameter* parameter);

    // Control update and timing (ControlUpdate.cpp; the per-frame stage in DelayTiming.h).
    double ProcessingRate() noexcept;
    ControlInputs ReadControlInputs (double fs) const noexcept;
    void DeriveBlockRateValues() noexcept;
    void AdvanceDelayTiming() noexcept;
    float SamplesPerBar (double fs) noexcept;
    juce::StereoFrame DelayTargets (float samplesPerBar, double fs) const noexcept;

    // Delay network: a run of frames, stage by stage (DelayNetwork.cpp, the one place that calls
    // them: inline, so that the run compiles as one piece).
    int FramesBeforeFeedbackReturns() const noexcept;
    inline void ProcessRun (juce::StereoFrame* frames, int numFrames, const ToneDesigns* tone) noexcept;
    inline void ReadChorusTaps (juce::StereoFrame* taps, int numFrames) noexcept;

    // Feedback path (FeedbackPath.cpp; the run's stage in FeedbackPath.h). `tone`: the tone
    // filters' design for every frame of a run while a knob slews, else null.
    void SlewAndDesignToneFilters (float fs) noexcept;
    void DesignToneHighpass (float fs, float knob) noexcept;
    void DesignToneLowpass (float fs, float knob) noexcept;
    int SlewToneFilters (ToneDesigns& designs, int numFrames) noexcept;
    void ProcessFeedbackPath (juce::StereoFrame* echoes, int numFrames, const ToneDesigns* tone) noexcept;
    template <typename DesignOf>
    void RunFeedbackChain (juce::StereoFrame* echoes, int numFrames, bool equalise, DesignOf designOf,
                           const ToneDesigns* tone, int firstFrame) noexcept;
    ahead::EqSweep::Settings EqSweepSettings() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexDelayAudioProcessor)
};
