/*
 * Renders an impulse response into a fixed 1200 by 720 image. The title and subtitle sit at the
 * top, with one level lane for each of up to two channels below them. A millisecond axis runs
 * along the bottom, a dashed beat grid is added when a tempo is given, and a grid of parameter
 * texts fills the foot. Each lane draws the peak level of the samples behind each pixel column as
 * a bar whose top lies between 0 dB at the top and -60 dB at the bottom, so echoes show as bars at
 * their delays.
 */
#include "EchoPlot.h"

#include <cmath>

namespace halvex::cli
{
namespace
{
constexpr int imageWidth = 1200;
constexpr int imageHeight = 720;
// The lowest level drawn: quieter peaks and silence draw no bar.
constexpr float floorDb = -60.0f;

const juce::Colour background { 0xffffffff };
const juce::Colour ink { 0xff202020 };
const juce::Colour grid { 0xffdcdcdc };
const juce::Colour beatLine { 0xff9aa7c7 };
const juce::Colour channelColours[] { juce::Colour (0xff2f6db5), juce::Colour (0xffd2691e) };

juce::Font FontOfSize (float height)
{
    return juce::Font (juce::FontOptions (height));
}

/** 1, 2 or 5 times a power of ten, giving about `wanted` steps over `span`. */
double NiceStep (double span, int wanted)
{
    const auto rough = span / wanted;
    const auto power = std::pow (10.0, std::floor (std::log10 (rough)));

    for (const auto factor : { 1.0, 2.0, 5.0, 10.0 })
        if (factor * power >= rough)
            return factor * power;

    return 10.0 * power;
}

juce::String MillisecondsText (double ms)
{
    return juce::String (ms) + " ms";
}

// Returns the floor for silence, where gainToDecibels would not give a usable height; a peak of
// 0.1 gives -20 dB.
float PeakDb (const float* samples, int start, int end)
{
    float peak = 0.0f;

    for (int i = start; i < end; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak > 0.0f ? juce::jmax (floorDb, juce::Decibels::gainToDecibels (peak)) : floorDb;
}

void DrawLane (juce::Graphics& g, juce::Rectangle<float> lane, const float* samples, int numSamples,
               juce::Colour colour, const juce::String& name)
{
    g.setColour (grid);

    // Grid lines at 0, -20, -40 and -60 dB, each placed at the fraction db / floorDb of the lane's
    // height.
    for (float db = 0.0f; db >= floorDb; db -= 20.0f)
    {
        const auto y = lane.getY() + lane.getHeight() * (db / floorDb);
        g.drawHorizontalLine ((int) y, lane.getX(), lane.getRight());
        g.setColour (ink);
        g.setFont (FontOfSize (12.0f));
        g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (lane.getX() - 62.0f, y - 8.0f, 56.0f, 16.0f),
                    juce::Justification::centredRight);
        g.setColour (grid);
    }

    g.setColour (ink);
    g.drawRect (lane, 1.0f);

    g.setColour (colour);
    const auto columns = (int) lane.getWidth();

    for (int x = 0; x < columns; ++x)
    {
        // Column x covers the samples from N·x/W up to N·(x+1)/W, computed in 64 bits. When there
        // are fewer samples than columns, end is raised to start + 1 so that each column reads at
        // least one sample.
        const auto start = (int) ((juce::int64) numSamples * x / columns);
        const auto end = juce::jmax (start + 1, (int) ((juce::int64) numSamples * (x + 1) / columns));
        // jmin keeps the last read inside the buffer.
        const auto db = PeakDb (samples, start, juce::jmin (end, numSamples));

        if (db > floorDb)
            g.drawVerticalLine ((int) lane.getX() + x, lane.getY() + lane.getHeight() * (db / floorDb), lane.getBottom());
    }

    g.setColour (ink);
    g.setFont (FontOfSize (14.0f).boldened());
    g.drawText (name, lane.reduced (6.0f), juce::Justification::topRight);
}

void DrawTimeAxis (juce::Graphics& g, juce::Rectangle<float> plot, double seconds)
{
    const auto spanMs = seconds * 1000.0;
    const auto step = NiceStep (spanMs, 10);
    g.setFont (FontOfSize (12.0f));

    // The small epsilon lets the final tick land on the end despite summed rounding, so 4000 ms in
    // 500 ms steps ticks from 0 to 4000.
    for (double ms = 0.0; ms <= spanMs + 1e-9; ms += step)
    {
        const auto x = plot.getX() + (float) (ms / spanMs) * plot.getWidth();
        g.setColour (ink);
        g.drawVerticalLine ((int) x, plot.getBottom(), plot.getBottom() + 5.0f);
        g.drawText (MillisecondsText (ms), juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 6.0f, 80.0f, 16.0f),
                    juce::Justification::centred);
    }
}

void DrawBeatAxis (juce::Graphics& g, juce::Rectangle<float> plot, double seconds, double bpm)
{
    const auto beatSeconds = 60.0 / bpm;
    const auto numBeats = (int) std::floor (seconds / beatSeconds);
    // Labels thin out past 16 beats, so 32 beats label every second beat line.
    const auto labelEvery = juce::jmax (1, numBeats / 16);
    g.setFont (FontOfSize (12.0f));

    for (int beat = 0; beat <= numBeats; ++beat)
    {
        const auto x = plot.getX() + (float) (beat * beatSeconds / seconds) * plot.getWidth();
        g.setColour (beatLine);
        const float dashes[] { 3.0f, 4.0f };
        g.drawDashedLine (juce::Line<float> (x, plot.getY(), x, plot.getBottom()), dashes, 2);

        if (beat % labelEvery == 0)
        {
            g.setColour (ink);
            g.drawText (juce::String (beat), juce::Rectangle<float> (x - 20.0f, plot.getY() - 18.0f, 40.0f, 16.0f),
                        juce::Justification::centred);
        }
    }

    g.drawText ("beats at " + juce::String (bpm) + " BPM", juce::Rectangle<float> (plot.getRight() - 200.0f, plot.getY() - 36.0f, 200.0f, 16.0f),
                juce::Justification::centredRight);
}

void DrawCaption (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& texts)
{
    constexpr int columns = 4;
    // Texts fill columns top to bottom. Ten texts make 3 rows, so column 0 holds texts 0 to 2 and
    // column 3 holds text 9 alone.
    const auto rows = (texts.size() + columns - 1) / columns;
    const auto columnWidth = area.getWidth() / columns;
    g.setColour (ink);
    g.setFont (FontOfSize (13.0f));

    for (int i = 0; i < texts.size(); ++i)
    {
        const auto column = i / juce::jmax (1, rows);
        const auto row = i % juce::jmax (1, rows);
        g.drawText (texts[i], juce::Rectangle<float> (area.getX() + column * columnWidth, area.getY() + row * 18.0f,
                                                      columnWidth - 8.0f, 18.0f),
                    juce::Justification::centredLeft);
    }
}
} // namespace

juce::Image DrawEchoPlot (const juce::AudioBuffer<float>& response,
                          double sampleRate,
                          std::optional<double> bpm,
                          const EchoPlotText& text)
{
    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (ink);
    g.setFont (FontOfSize (20.0f).boldened());
    g.drawText (text.title, juce::Rectangle<int> (20, 10, imageWidth - 40, 26), juce::Justification::centredLeft);
    g.setFont (FontOfSize (14.0f));
    g.drawText (text.subtitle, juce::Rectangle<int> (20, 36, imageWidth - 40, 18), juce::Justification::centredLeft);

    const juce::Rectangle<float> plot (90.0f, 96.0f, (float) imageWidth - 120.0f, 470.0f);
    const auto seconds = response.getNumSamples() / sampleRate;
    // Two lanes share the plot height with a 14-pixel gap, giving (470 − 14) / 2 = 228 pixels
    // each.
    const auto laneHeight = (plot.getHeight() - 14.0f) / 2.0f;
    const char* names[] { "Left", "Right" };

    // A mono response fills only the upper lane, and channels beyond two are not drawn.
    for (int channel = 0; channel < juce::jmin (2, response.getNumChannels()); ++channel)
    {
        const juce::Rectangle<float> lane (plot.getX(), plot.getY() + channel * (laneHeight + 14.0f), plot.getWidth(), laneHeight);
        DrawLane (g, lane, response.getReadPointer (channel), response.getNumSamples(), channelColours[channel], names[channel]);
    }

    if (bpm.has_value())
        DrawBeatAxis (g, plot, seconds, *bpm);

    DrawTimeAxis (g, plot, seconds);
    DrawCaption (g, juce::Rectangle<float> (20.0f, plot.getBottom() + 40.0f, (float) imageWidth - 40.0f,
                                            (float) imageHeight - plot.getBottom() - 50.0f),
                 text.parameterTexts);
    return image;
}

} // namespace halvex::cli
