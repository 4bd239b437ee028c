#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Knobs with scale ticks, a colour-banded value arc, a shaded body and a pointer; flat text
    buttons with a hard shadow; the window's text in "Helvetica Neue".
*/
class TolvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Where each band of a knob's value arc ends (normalised knob position) and its colour. */
    using ColourBands = std::map<float, juce::Colour>;

    TolvaneLookAndFeel();
    ~TolvaneLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    static void drawKnobTicks (juce::Graphics&, const juce::Slider&, bool shadowed,
                               float startAngle, float endAngle,
                               double R, double T, double cx, double cy, float S);

    /** Knobs without bands (every knob but those the editor names) draw no value arc. */
    std::map<const juce::Slider*, ColourBands> colourBands;
    float fontHeight = 16.0f;

private:
    void drawValueArc (juce::Graphics&, const ColourBands&, float startAngle, float endAngle, float valueAngle,
                       double radius, double cx, double cy, float thickness) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneLookAndFeel)
};
