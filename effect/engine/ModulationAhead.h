#pragma once

#include "FeedbackProcessors.h"

#include <juce_core/juce_core.h>

#include <array>

/** The engine's oscillators, computed for the coming frames together.

    Between two control updates, what the chorus and the equaliser's sweep give a frame depends
    only on control values that stay put (only an update reads the knobs, and only a new block
    brings a new rate) and on the oscillators' phases, which each frame advances by a fixed step.
    So the next frames can be computed at once, several side by side in vector lanes, with
    exactly the arithmetic each frame would do on its own. An update or a new rate discards what
    is left (`Discard`); the next frame that needs them computes a new run from the phases the
    last one reached.
*/
namespace ahead
{
/** Frames computed at once: enough to fill the lanes several times over, few enough that
    discarding the rest after a change costs little. */
constexpr int frames = 32;

/** The chorus's two oscillators: where each frame reads the lines, and its phases after it;
    and the taps themselves, when none of the run's frames reads what an earlier one writes. */
struct Chorus
{
    std::array<juce::StereoFrame, frames> offsets;     // lines A and B, in frames
    std::array<juce::StereoFrame, frames> phasesAfter; // oscillators A and B
    std::array<juce::StereoFrame, frames> taps;        // lines A and B, when `tapsRead`
    bool tapsRead = false;
    int next = frames;   // the coming frame's entry; `frames`: none
    float rate = 0.0f;   // what the run was computed for
    float depth = 0.0f;

    bool Exhausted() const noexcept { return next == frames; }
    bool ComputedFor (float newRate, float newDepth) const noexcept
    {
        return juce::exactlyEqual (rate, newRate) && juce::exactlyEqual (depth, newDepth);
    }
    void Discard() noexcept { next = frames; }
    void ForgetTaps() noexcept { tapsRead = false; }
};

/** The equaliser's sweep: each frame's design, and its three phases after it. The equaliser
    applies a frame's quotients, which come ready for both lanes; the rest of a design is kept
    lane by lane, and made whole for the frame a run stops at. */
struct EqSweep
{
    struct Settings
    {
        float increment;       // radians per frame of the slowest oscillator's unit step
        float depth;           // 0 … 1
        float centreFrequency; // Hz
        float rate;            // frames per second
        float gainDb;
        float amplitude;       // 10^(gainDb / 40)
    };

    /** Each frame's quotients, the same in both lanes; named as PeakingDesign names them. */
    struct Quotients
    {
        juce::StereoFrame feedforward0, feedforward1, feedforward2, feedback1, feedback2;
    };

    /** What makes up the frames' designs, frame by frame. */
    using DesignLanes = PeakingLanes<std::array<float, frames>>;

    std::array<Quotients, frames> quotients;
    DesignLanes designLanes;
    bool designsValid = false; // all of a sweep's designs share their gain
    std::array<std::array<float, 4>, frames> phasesAfter; // the fourth lane is unused
    int next = frames;
    Settings settings {}; // what the run was computed for

    /** Frame `frame`'s whole design, as PeakingDesign records it. */
    PeakingDesign Design (int frame) const noexcept
    {
        PeakingDesign design;
        design.designValid = designsValid;
        design.cachedRate = settings.rate;
        design.cachedGain = settings.gainDb;
        design.cachedBandwidth = 4.0f;
        TakeLane (design, designLanes, (size_t) frame);
        return design;
    }

    bool Exhausted() const noexcept { return next == frames; }
    bool ComputedFor (const Settings& s) const noexcept
    {
        return juce::exactlyEqual (settings.increment, s.increment) && juce::exactlyEqual (settings.depth, s.depth)
               && juce::exactlyEqual (settings.centreFrequency, s.centreFrequency) && juce::exactlyEqual (settings.rate, s.rate)
               && juce::exactlyEqual (settings.gainDb, s.gainDb) && juce::exactlyEqual (settings.amplitude, s.amplitude);
    }
    void Discard() noexcept { next = frames; }
};

/** The runs are computed four lanes wide where the processor has AVX2, else two wide (plain
    SSE2, which every x86-64 processor has), and so are the frames' own stages (RunStages.h). Both
    give the same bits; tests switch between them. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define HALVEX_WIDE_LANES 1
#else
 #define HALVEX_WIDE_LANES 0
#endif

bool WideLanesAvailable() noexcept;
void UseWideLanes (bool use) noexcept;
bool WideLanesInUse() noexcept;

/** Whether the chorus's taps are read with the run where they can be (the default); tests turn
    it off to compare with the taps read frame by frame. */
void ReadTapsAhead (bool read) noexcept;

/** The next `frames` frames of the chorus from its phases (A, B), advancing by `rate` (A) and
    0.973 · `rate` (B) per frame, with offsets of up to twice `depth`; and their taps, given the
    `lines` (null while a delay length moves) and if every read lies before the run's writes. */
void ComputeChorus (Chorus& chorus, juce::StereoFrame phases, float rate, float depth, const ring::Lines* lines) noexcept;

/** The next `frames` frames of the sweep from its three phases. */
void ComputeEqSweep (EqSweep& sweep, const std::array<float, 3>& phases, const EqSweep::Settings& settings) noexcept;

/** The oscillators' phases `numFrames` frames on, stepped exactly as the runs above step them,
    for frames that need nothing else of them. */
juce::StereoFrame ChorusPhasesAfter (juce::StereoFrame phases, float rate, int numFrames) noexcept;
std::array<float, 3> SweepPhasesAfter (const std::array<float, 3>& phases, float increment, int numFrames) noexcept;
} // namespace ahead
