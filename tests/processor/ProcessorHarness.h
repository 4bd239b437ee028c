#pragma once

#include "../HostView.h"
#include "../TestHelpers.h"
#include "../engine/TestSignals.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace halvex::test
{
using juce::StereoFrame;

/** The plug-in's processor at a chosen rate with a test transport, driven block by block or
    frame by frame, for what the engine alone cannot show: programs, the frame loop, the host's rate. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 44100.0, bool withPlayHead = true)
    {
        SetSampleRate (sampleRate);
        if (withPlayHead)
            processor.setPlayHead (&playHead);
    }

    ~ProcessorHarness() { processor.setPlayHead (nullptr); }

    void SetSampleRate (double sampleRate) { processor.setPlayConfigDetails (2, 2, sampleRate, 512); }

    /** As the editor changes a knob (the parameter asks for the update itself). */
    void Set (juce::AudioParameterFloatTolvane* parameter, float value)
    {
        AsHostSees (*parameter).setValueNotifyingHost (value);
    }

    /** As a plug-in wrapper delivers host automation: the value alone, nobody told, on the thread
        that plays the audio. */
    void Automate (juce::AudioParameterFloatTolvane* parameter, float value)
    {
        const juce::AudioProcessorTolvane::ScopedAudioThread hostsAudioThread;
        AsHostSees (*parameter).setValue (value);
    }

    StereoFrame Process (StereoFrame input = StereoFrame {})
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, input[0]);
        buffer.setSample (1, 0, input[1]);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return StereoFrame { buffer.getSample (0, 0), buffer.getSample (1, 0) };
    }

    std::vector<StereoFrame> Render (const std::vector<StereoFrame>& input, int blockSize = 512)
    {
        std::vector<StereoFrame> output;
        output.reserve (input.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, input[start + (size_t) i][0]);
                buffer.setSample (1, i, input[start + (size_t) i][1]);
            }
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                output.push_back (StereoFrame { buffer.getSample (0, i), buffer.getSample (1, i) });
        }
        return output;
    }

    std::vector<StereoFrame> RenderSilence (int numFrames) { return Render (std::vector<StereoFrame> ((size_t) numFrames)); }

    /** What the engine holds now: timing, control values, filter designs and states. */
    DelayEngine::View View() const { return processor.View(); }

    /** Lets the filter slews run out, so that later frames see settled coefficients. */
    void Settle() { RenderSilence (20000); }

    TestPlayHead playHead;
    HalvexDelayAudioProcessor processor;
};

} // namespace halvex::test
