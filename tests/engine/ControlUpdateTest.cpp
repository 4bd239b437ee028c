// An update works out again only what the knobs that moved feed: a host's automation brings one
// at each of its points, and most of them move one knob. What stands must be exactly what working
// everything out again would give: the sound, and every inner value the engine shows, to the bit.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

using namespace halvex::test;

namespace control_update_test
{
constexpr double rate = 48000.0;

/** Restores the engine's default when a test ends. */
struct OnlyWhatMoved
{
    explicit OnlyWhatMoved (bool only) { DelayEngine::UpdateOnlyWhatMoved (only); }
    ~OnlyWhatMoved() { DelayEngine::UpdateOnlyWhatMoved (true); }
};

/** Every value the engine shows, as bits. */
std::vector<std::uint32_t> BitsOf (const DelayEngine::View& v)
{
    std::vector<std::uint32_t> bits;
    const auto add = [&bits] (auto... values)
    {
        for (const float value : { (float) values... })
        {
            std::uint32_t word;
            std::memcpy (&word, &value, sizeof (word));
            bits.push_back (word);
        }
    };
    const auto addFrame = [&add] (StereoFrame frame) { add (frame[0], frame[1]); };

    add (v.samplesPerBar, v.crossFeed, v.feedbackPolarity, v.unitsIndex, v.modeIndex, v.inputGain, v.wetGain, v.dryGain,
         v.feedbackGain, v.leakCoefficient, v.eqBoost, v.eqFrequency, v.lfoIncrement, v.compThreshold, v.chorusPhaseA,
         v.chorusPhaseB, v.highpassKnob, v.lowpassKnob, v.atRest);
    for (const auto frame : { v.delayTargets, v.delayLength, v.integratorState, v.chorusOffsets, v.compGain })
        addFrame (frame);
    add (v.eqLfoPhases[0], v.eqLfoPhases[1], v.eqLfoPhases[2]);

    add (v.toneLowpass.c0, v.toneLowpass.c1);
    addFrame (v.toneLowpass.previousOutput);
    add (v.toneHighpass.b0, v.toneHighpass.b1, v.toneHighpass.a1);
    addFrame (v.toneHighpass.previousInput);
    addFrame (v.toneHighpass.previousOutput);

    const auto& eq = v.peakingEq;
    const auto& d = eq.design;
    add (d.cachedRate, d.cachedFrequency, d.cachedGain, d.cachedBandwidth, d.designValid, d.b0, d.b1, d.b2, d.a0, d.a1, d.a2,
         d.feedforward0, d.feedforward1, d.feedforward2, d.feedback1, d.feedback2, eq.amplitudeGain, eq.amplitude);
    for (const auto frame : { eq.x0, eq.x1, eq.x2, eq.y1, eq.y2 })
        addFrame (frame);
    return bits;
}

using Setting = std::function<void (EngineHarness&)>;

struct Played
{
    std::vector<StereoFrame> frames;
    std::vector<std::vector<std::uint32_t>> views; // a few frames after each move, and later
};

/** Noise through the setting, with `knob` moved to three positions in turn, each inside a block
    (where no new block's start looks at the tempo again); before each, where the row asks for
    it, the tone knobs turned and turned back within a few frames, and left gliding. The rate
    changes before the last. */
Played Play (const Setting& setting, Knob knob, bool glide, bool onlyWhatMoved)
{
    const OnlyWhatMoved way (onlyWhatMoved);
    EngineHarness engine (rate);
    setting (engine);
    engine.Settle();

    Played played;
    const auto add = [&played] (const std::vector<StereoFrame>& out) { played.frames.insert (played.frames.end(), out.begin(), out.end()); };
    add (engine.Render (NoiseFor ((int) rate, 3u), 512)); // echoes in the lines, for every change to be heard at once
    const float positions[] { 0.15f, 0.8f, 0.45f };
    for (size_t move = 0; move < std::size (positions); ++move)
    {
        if (glide)
        {
            const float highpass = engine.Get (&EngineControls::hpFreq), lowpass = engine.Get (&EngineControls::lpFreq);
            engine.Set (&EngineControls::hpFreq, highpass + 0.3f);
            engine.Set (&EngineControls::lpFreq, lowpass - 0.3f);
            add (engine.Render (NoiseFor (4, 9u), 2));
            engine.Set (&EngineControls::hpFreq, highpass);
            engine.Set (&EngineControls::lpFreq, lowpass);
            add (engine.Render (NoiseFor (4, 10u), 2));
            engine.Set (&EngineControls::hpFreq, 0.1f * (float) move + 0.05f);
            engine.Set (&EngineControls::lpFreq, 0.9f - 0.1f * (float) move);
        }
        if (move == std::size (positions) - 1)
            engine.SetSampleRate (44100.0);

        engine.SetAtFrame (300, knob, positions[move]);
        add (engine.Render (NoiseFor (310, (juce::uint32) move), 256));
        played.views.push_back (BitsOf (engine.View()));
        add (engine.Render (NoiseFor (400, (juce::uint32) move + 20u), 256));
        played.views.push_back (BitsOf (engine.View()));
    }
    return played;
}

struct Row
{
    const char* name;
    Setting setting;
    bool glide = false;
};

TEST (ControlUpdateTest, AKnobMovedAloneSoundsAsEveryValueWorkedOutAgain)
{
    const Row rows[] {
        { "Default", [] (EngineHarness&) {} },
        { "sweep, chorus, compressor and boost, in tenths of sixteenths",
          [] (EngineHarness& e)
          {
              e.Set (&EngineControls::lfoAmnt, 0.6f);
              e.Set (&EngineControls::chorus, 0.5f);
              e.Set (&EngineControls::comp, 0.7f);
              e.Set (&EngineControls::eqBoost, 0.9f);
              e.Set (&EngineControls::units, ChoiceValue (1, knob_law::unitsPositions));
          } },
        { "Link A-B in seconds",
          [] (EngineHarness& e)
          {
              e.Set (&EngineControls::mode, ChoiceValue (0, knob_law::modePositions));
              e.Set (&EngineControls::units, ChoiceValue (2, knob_law::unitsPositions));
          } },
        { "tone knobs turned and gliding", [] (EngineHarness&) {}, true },
    };

    for (const auto& row : rows)
        for (const auto& id : parameterIds)
        {
            const auto knob = KnobById (id);
            const auto alone = Play (row.setting, knob, row.glide, true);
            const auto everything = Play (row.setting, knob, row.glide, false);
            EXPECT_TRUE (SameBits (alone.frames, everything.frames)) << row.name << ", " << id << " moved";
            for (size_t view = 0; view < alone.views.size(); ++view)
                EXPECT_EQ (alone.views[view], everything.views[view]) << row.name << ", " << id << " moved, view " << view;
        }
}
} // namespace control_update_test
