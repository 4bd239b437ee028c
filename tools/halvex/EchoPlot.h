#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace halvex::cli
{

struct EchoPlotText
{
    juce::String title;              // the plug-in and the program
    juce::String subtitle;           // rate, transport
    juce::StringArray parameterTexts; // "Name: text", one per parameter
};

/** The level of each channel of an impulse response against time: milliseconds along the
    bottom and, with a tempo, beats along the top.
*/
juce::Image DrawEchoPlot (const juce::AudioBuffer<float>& response,
                          double sampleRate,
                          std::optional<double> bpm,
                          const EchoPlotText& text);

} // namespace halvex::cli
