#pragma once

#include "ControlValues.h"
#include "DelayTiming.h"
#include "EngineControls.h"
#include "FeedbackPath.h"
#include "ModulationAhead.h"

#include "../../base/StereoFrame.h"

#include <juce_core/juce_core.h>

#include <array>

/** The stereo delay's sound: two differenced delay lines with tone and dynamics in their feedback
    path, tempo-synchronised lengths and five routings.

    Told the rate and the host's tempo at each block and the knobs when they change, it turns runs
    of stereo frames into output in place. It knows nothing of parameters, hosts or plug-in
    formats; everything in it belongs to the thread that processes.
*/
class DelayEngine
{
public:
    DelayEngine();

    /** The most frames `ProcessFrames` is given at once. */
    static constexpr int maxFramesPerRun = 256;

    /** At a block's start: the processing rate (96 kHz until told) and the host's transport, which
        serve every frame of the block. */
    void Prepare (double rate) noexcept;
    void SetTempo (const HostTempo& tempo) noexcept;

    /** A reading of the knobs, heard from the next frame on. While a tone knob slews
        (`WantsUpdate`), every frame wants one before it, so that the slew moves on. */
    void Update (const EngineControls& knobs) noexcept;
    bool WantsUpdate() const noexcept { return feedback.Gliding(); }

    /** Turns a run of clamped input frames into output frames in place and returns how many it
        took, at least one; an update falls between runs only. */
    int ProcessFrames (juce::StereoFrame* frames, int numFrames) noexcept;

    /** The host's clock as the tail needs it: the rate, the bar and the lines' lengths now. */
    struct Clock
    {
        double rate = 0.0;
        double barSeconds = 0.0;
        double lineA = 0.0, lineB = 0.0; // frames
    };
    Clock CurrentClock() const noexcept;

    /** A copy of what the engine last derived and holds, for tests that check inner values:
        the frame's timing, some control values, and the filters' designs and states. */
    struct View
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
        juce::StereoFrame chorusOffsets {}; // where the last frame the chorus was heard read the lines
        OnePoleLowpass toneLowpass;
        OnePoleHighpass toneHighpass;
        PeakingEqualiser peakingEq;
        juce::StereoFrame compGain {};
        std::array<float, 3> eqLfoPhases {};
        float highpassKnob = 0.0f, lowpassKnob = 0.0f; // the tone knobs as the filters read them
        bool atRest = false; // silent input now costs next to nothing
    };

    View Inside() const noexcept;

    /** Whether silent input through an engine at rest skips the frames' work (the default); tests
        turn it off to compare with the frames worked through. */
    static void SkipSilenceAtRest (bool skip) noexcept;

    /** Whether an update works out again only what the knobs that moved feed (the default);
        tests turn it off to compare with every value worked out again. */
    static void UpdateOnlyWhatMoved (bool only) noexcept;

private:
    /** No knob drives the chorus speed. */
    static constexpr float chorusSpeed = 0.5f;

    void DeriveBlockRateValues() noexcept;

    // Silence (Silence.cpp).
    static bool Silent (const juce::StereoFrame* frames, int numFrames) noexcept;
    void NoteRun (bool silentInput, std::uint32_t firstWritten, int numFrames) noexcept;
    int PlaySilence (juce::StereoFrame* frames, int numFrames) noexcept;

    int FramesBeforeFeedbackReturns() const noexcept;
    inline void ProcessRun (juce::StereoFrame* frames, int numFrames, const ToneDesigns* tone) noexcept;
    inline void ReadChorusTaps (juce::StereoFrame* taps, int numFrames) noexcept;

    // Controls.
    ControlValues values;
    EngineControls lastKnobs;    // what the values were derived from, the tone knobs left out
    double lastKnobsRate = 0.0;  // and at which rate
    double blockRate = 96000.0;  // the processing rate, read once per block

    DelayTiming timing;
    FeedbackPath feedback;

    // Delay lines: each holds the negative first difference of its feed.
    juce::HeapBlock<float, true> delayLineA { ring::size, true }; // throws std::bad_alloc if it must
    juce::HeapBlock<float, true> delayLineB { ring::size, true };
    std::uint32_t writeIndex = 0;
    juce::StereoFrame previousFeed {};

    // Chorus.
    float chorusPhaseA = 0.0f;
    float chorusPhaseB = 0.0f;
    juce::StereoFrame chorusOffsets {};
    float chorusDepth = 0.0f; // frames: the knob's share of 1/100 s at the block's rate
    float chorusRate = 0.0f;  // radians per frame of oscillator A
    ahead::Chorus chorusAhead;

    // Silence: once a whole ring of zeros has been written and every state holds still, silent
    // input gives silent output, and only the oscillators move.
    std::uint32_t quietFrames = 0; // frames in a row that wrote zeros into both lines, up to a ring
    bool atRest = false;           // and the rest of the engine holds still (checked after each run)

    JUCE_DECLARE_NON_COPYABLE (DelayEngine)
};
