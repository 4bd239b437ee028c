#pragma once

#include "../../effect/engine/DelayEngine.h"
#include "../../effect/engine/EchoTail.h"
#include "../host/FactoryProgramTable.h"
#include "TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvex::test
{
using juce::StereoFrame;

/** A knob of the engine's control record. */
using Knob = float EngineControls::*;

/** The knobs where a fresh plug-in has them. */
inline EngineControls DefaultKnobs()
{
    EngineControls k;
    k.input = 0.681292f;
    k.stereo = 0.7f;
    k.mix = 0.3f;
    k.feedback = 0.27272728f;
    k.timeA = 0.1875f;
    k.timeB = 0.125f;
    k.mode = 2.0f / 9.0f; // "Pingpong"
    k.lpFreq = 1.0f;
    k.eqBoost = 0.5f;
    k.eqFreq = 0.5f;
    k.lfoSped = 0.5f;
    return k;
}

/** A knob by the ID its parameter has. */
inline Knob KnobById (const std::string& id)
{
    static const Knob knobs[] { &EngineControls::input,   &EngineControls::stereo, &EngineControls::mix,     &EngineControls::feedback,
                                &EngineControls::timeA,   &EngineControls::timeB,  &EngineControls::mode,    &EngineControls::units,
                                &EngineControls::hpFreq,  &EngineControls::lpFreq, &EngineControls::eqBoost, &EngineControls::eqFreq,
                                &EngineControls::lfoAmnt, &EngineControls::lfoSped, &EngineControls::chorus, &EngineControls::comp };
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (id == parameterIds[i])
            return knobs[i];
    throw std::invalid_argument ("no knob " + id);
}

/** What the host's play head gives each block: a position with or without tempo and metre, or none. */
struct TestTransport
{
    bool hasPosition = true;
    std::optional<double> bpm = 120.0;
    std::optional<int> numerator = 4;

    HostTempo Tempo() const
    {
        HostTempo tempo;
        if (hasPosition && bpm.has_value())
            tempo.hasBpm = true, tempo.bpm = *bpm;
        if (hasPosition && numerator.has_value())
            tempo.hasNumerator = true, tempo.numerator = *numerator;
        return tempo;
    }
};

/** The engine at a chosen rate, driven as the plug-in's frame loop drives it: the rate and tempo
    at each block's start, runs of at most 256 frames, an update before the frame after a knob
    moved (or while the engine asks for one) and before every 65536th frame. Inputs stay within
    the range the plug-in clamps them to. */
class EngineHarness
{
public:
    explicit EngineHarness (double sampleRate = 44100.0, bool withPlayHead = true) : rate (sampleRate)
    {
        playHead.hasPosition = withPlayHead;
    }

    void SetSampleRate (double sampleRate) { rate = sampleRate; }

    /** A knob moved, by the editor or the host: heard from the next frame. */
    void Set (Knob knob, float value)
    {
        knobs.*knob = value;
        updatePending = true;
    }

    float Get (Knob knob) const { return knobs.*knob; }

    /** A knob moved at a frame of the next Render (counted from its start), wherever that falls
        in a block, as a host's automation point moves it: heard from that frame. */
    void SetAtFrame (int frame, Knob knob, float value) { movesAhead.push_back ({ frame, knob, value }); }

    /** A factory program's knobs, as the product sheet gives them. */
    void LoadProgram (int index)
    {
        for (size_t i = 0; i < parameterIds.size(); ++i)
            Set (KnobById (parameterIds[i]), factoryPrograms[(size_t) index].values[i]);
    }

    StereoFrame Process (StereoFrame input = StereoFrame {}) { return Render ({ input }, 1).front(); }

    std::vector<StereoFrame> Render (const std::vector<StereoFrame>& input, int blockSize = 512)
    {
        std::vector<StereoFrame> output (input);
        renderFrame = 0;
        for (size_t start = 0; start < output.size(); start += (size_t) blockSize)
            ProcessBlock (output.data() + start, (int) std::min ((size_t) blockSize, output.size() - start));
        movesAhead.clear();
        return output;
    }

    std::vector<StereoFrame> RenderSilence (int numFrames) { return Render (std::vector<StereoFrame> ((size_t) numFrames)); }

    /** What the engine holds now: timing, control values, filter designs and states. */
    DelayEngine::View View() const { return engine.Inside(); }

    /** Lets the filter slews run out, so that later frames see settled coefficients. */
    void Settle() { RenderSilence (20000); }

    /** The tail for the knobs and the engine's clock now. */
    double TailSeconds() const
    {
        const auto clock = engine.CurrentClock();
        return EchoTailSeconds (TailSettingsOf (knobs, clock.rate, clock.barSeconds, clock.lineA, clock.lineB));
    }

    TestTransport playHead;
    EngineControls knobs = DefaultKnobs();
    bool updatePending = true; // as in a fresh plug-in, whose first frame has an update
    DelayEngine engine;

private:
    void ProcessBlock (StereoFrame* frames, int numFrames)
    {
        const juce::ScopedNoDenormals noDenormals; // as the plug-in processes
        engine.Prepare (rate);
        engine.SetTempo (playHead.Tempo());

        constexpr int framesPerPeriod = 65536;
        for (int start = 0; start < numFrames; start += DelayEngine::maxFramesPerRun)
        {
            const int count = std::min (DelayEngine::maxFramesPerRun, numFrames - start);
            for (int done = 0; done < count;)
            {
                int beforeMove = count - done;
                for (const auto& move : movesAhead)
                {
                    if (move.frame == renderFrame)
                        Set (move.knob, move.value);
                    else if (move.frame > renderFrame)
                        beforeMove = std::min (beforeMove, move.frame - renderFrame);
                }

                const bool periodic = updateCounter == framesPerPeriod - 1;
                if (updatePending || periodic)
                    engine.Update (knobs);

                const int beforePeriodic = periodic ? framesPerPeriod : framesPerPeriod - 1 - updateCounter;
                const int run = engine.ProcessFrames (frames + start + done, std::min (beforeMove, beforePeriodic));
                updateCounter = (std::uint16_t) (updateCounter + run);
                updatePending = engine.WantsUpdate();
                done += run;
                renderFrame += run;
            }
        }
    }

    struct Move
    {
        int frame;
        Knob knob;
        float value;
    };

    double rate;
    std::uint16_t updateCounter = 0;
    std::vector<Move> movesAhead;
    int renderFrame = 0; // of the Render under way
};

} // namespace halvex::test
