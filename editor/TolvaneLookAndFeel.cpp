/*
 * Draws the window's knobs and buttons in its own style, and sets the default face through the
 * default look and feel. drawRotarySlider paints in layers: opaque ticks, an optional colour-band
 * arc taken from colourBands by slider address, translucent ticks over that arc, an outlined body
 * with shadows and a gradient, then a pointer turned to the value. drawKnobTicks and drawValueArc
 * are helpers for that method. Buttons show a black offset shadow under a grey face, and the face
 * shifts when pressed.
 */
#include "TolvaneLookAndFeel.h"

#include "SansSerifFace.h"

#include <algorithm>

namespace
{
    const juce::Colour knobTextColour { 0xffa0a0a0 };
    const juce::Colour buttonFaceColour { 0xff505050 };

    // Paths are drawn around the origin with 12 o'clock up, then turned into place.
    juce::AffineTransform placedAt (float angle, double cx, double cy)
    {
        return juce::AffineTransform::rotation (angle).translated ((float) cx, (float) cy);
    }

    juce::Path circle (double cx, double cy, double radius)
    {
        juce::Path path;
        path.addEllipse ((float) (cx - radius), (float) (cy - radius), (float) (2.0 * radius), (float) (2.0 * radius));
        return path;
    }
} // namespace

TolvaneLookAndFeel::TolvaneLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, knobTextColour);

    // Every text drawn in the default face follows the default look and feel's name.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (SansSerifFace::Choose());
}

TolvaneLookAndFeel::~TolvaneLookAndFeel() = default;

//==============================================================================
void TolvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // Clamping keeps the shadow rectangle from getting a negative size on buttons narrower or
    // shorter than two pixels.
    const int dx = std::min (w, 2);
    const int dy = std::min (h, 2);
    const int d = shouldDrawButtonAsDown ? 1 : 0;

    g.setColour (juce::Colours::black);
    g.fillRect (dx, dy, w - dx, h - dy);
    g.setColour (buttonFaceColour);
    // With w = 100 and h = 30, the shadow fills (2,2) to (100,30) and the face fills (0,0) to
    // (98,28). Pressed, the face moves to (1,1) and more of the shadow is covered.
    g.fillRect (dx - 2 + d, dy - 2 + d, w - dx, h - dy);
}

juce::Font TolvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::FontOptions (fontHeight));
}

void TolvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.isEnabled() ? knobTextColour : juce::Colours::white);

    const int w = button.getWidth();
    const int h = button.getHeight();
    const int corner = std::min (w, h) / 2;
    // With a font height of 16, f = 10. A 100 × 30 button gives corner 15 and indents min(10, 2 +
    // 7) = 9 on an unconnected side.
    const int f = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = std::min (f, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (f, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    // A button too narrow for its indents draws no text at all.
    if (textWidth <= 0)
        return;

    // Here yIndent = min(4, 9) = 4, which leaves 30 − 8 − 4 = 18 pixels of height. The text is
    // nudged 2 pixels further right and down when pressed.
    const int yIndent = std::min (4, juce::roundToInt (h * 0.3));
    const int d = shouldDrawButtonAsDown ? 1 : 0;
    g.drawFittedText (button.getButtonText(), leftIndent + 2 * d + 1, yIndent + 2 * d + 1, textWidth,
                      h - 2 * yIndent - 4, juce::Justification::centred, 2, 0.0f);
}

juce::Font TolvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont().withHeight (0.8f * fontHeight);
}

//==============================================================================
void TolvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // For a 100 × 80 area, R = 32, T = 1.28 and S = 3.2. Every size below scales with the smaller
    // side.
    const double R = std::min (0.4 * width, 0.4 * height);
    const double T = 0.04 * R;
    const float S = (float) (0.1 * R);
    const double cx = x + 0.5 * width;
    const double cy = y + 0.5 * height + 6.0; // the knob sits a little below the middle of its area
    const float a = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    drawKnobTicks (g, slider, true, rotaryStartAngle, rotaryEndAngle, R, T, cx, cy, S);

    // Sliders with no bands registered get an empty list, so no arc is drawn.
    const auto& bands = colourBands[&slider];
    if (! bands.empty())
        drawValueArc (g, bands, rotaryStartAngle, rotaryEndAngle, a, R - 2.25 * T, cx, cy, 1.8f * S);

    // Translucent ticks over the arc keep the scale readable through it.
    drawKnobTicks (g, slider, false, rotaryStartAngle, rotaryEndAngle, R, T, cx, cy, S);

    const auto outline = circle (cx, cy, 1.02 * R);
    g.setColour (juce::Colours::black);
    g.strokePath (outline, juce::PathStrokeType ((float) (0.5 * T)));
    juce::DropShadow (juce::Colour (0x50000000), std::max (1, (int) (0.5 * T)), { 0, -(int) T }).drawForPath (g, outline);

    const double bodyRadius = 0.8 * R;
    juce::DropShadow (juce::Colours::black, std::max (1, (int) T), { 0, (int) T }).drawForPath (g, circle (cx, cy, bodyRadius));

    const auto bodyX = (float) (cx - bodyRadius);
    const auto bodyY = (float) (cy - bodyRadius);
    const auto bodySize = (float) (2.0 * bodyRadius);
    g.setColour (juce::Colours::white);
    // The white disc sits one pixel up and the black disc one pixel down. The gradient disc then
    // covers both, leaving a light rim on top and a dark rim below.
    g.fillEllipse (bodyX, bodyY - 1.0f, bodySize, bodySize);
    g.setColour (juce::Colours::black);
    g.fillEllipse (bodyX, bodyY + 1.0f, bodySize, bodySize);

    // The final true makes this a radial gradient, light near the top of the body and darker
    // toward the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0a0a0), (float) cx, (float) (cy - 0.6 * R),
                                             juce::Colour (0xff707070), (float) cx, (float) (cy + R + 0.1), true));
    g.fillEllipse (bodyX, bodyY, bodySize, bodySize);

    juce::Path pointer;
    // The pointer runs from 0.8R − 2T to 0.4R − 2T above the centre before it is turned to angle
    // a.
    pointer.addRectangle ((float) (-1.5 * T), (float) (2.0 * T - 0.8 * R), (float) (3.0 * T), (float) (0.4 * R));
    pointer.applyTransform (placedAt (a, cx, cy));
    juce::DropShadow (juce::Colours::black, std::max (1, (int) (0.5 * T)), { 0, (int) T }).drawForPath (g, pointer);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.fillPath (pointer);
}

void TolvaneLookAndFeel::drawValueArc (juce::Graphics& g, const ColourBands& bands, float startAngle, float endAngle,
                                       float valueAngle, double radius, double cx, double cy, float thickness) const
{
    float previous = startAngle;

    // Bands are fractions of the sweep in ascending order. With ends 0.667, 0.909 and 1 and a
    // value at 0.8, the first colour spans 0 to 0.667 and the second 0.667 to 0.8. The third band
    // is skipped because the value angle does not pass its start.
    for (const auto& [bandEnd, colour] : bands)
    {
        if (valueAngle <= previous)
            continue;

        const float segmentEnd = std::min (startAngle + bandEnd * (endAngle - startAngle), valueAngle);

        juce::Path arc;
        arc.addCentredArc ((float) cx, (float) cy, (float) radius, (float) radius, 0.0f, previous, segmentEnd, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness));
        previous = segmentEnd;
    }
}

void TolvaneLookAndFeel::drawKnobTicks (juce::Graphics& g, const juce::Slider& slider, bool shadowed,
                                        float startAngle, float endAngle,
                                        double R, double T, double cx, double cy, float S)
{
    // Continuous knobs (and knobs too coarse or too fine to mark every step) get tenths.
    auto step = (float) (slider.getInterval() / (slider.getMaximum() - slider.getMinimum()));
    // A continuous knob (interval 0) and a two-name choice (step 1) both get ticks at every tenth.
    // A three-name choice has step 0.5, which gives ticks at 0, 0.5 and 1.
    if (step > 0.79f || step < 0.019f)
        step = 0.1f;

    const double w = (shadowed ? 0.707 : 0.4) * T;
    const juce::DropShadow glow (juce::Colour (0x40ffffff), std::max (1, (int) (0.1 * T)), { 0, (int) (0.25 * T) });

    // The 1.01 bound keeps the last tick even when repeated float additions land just above 1.0.
    for (float v = 0.0f; v <= 1.01f; v += step)
    {
        juce::Path tick;
        // The tick spans from −w to 0 across the radius and S inward from R − T.
        tick.addRectangle ((float) -w, (float) -(R - T), (float) w, S);
        tick.applyTransform (placedAt (startAngle + v * (endAngle - startAngle), cx, cy));

        if (shadowed)
        {
            glow.drawForPath (g, tick);
            g.setColour (juce::Colour (0xff000000));
        }
        else
        {
            g.setColour (juce::Colour (0x50000000));
        }
        g.fillPath (tick);
    }
}
