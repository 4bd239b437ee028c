/*
 * Renders the open window to an image and checks single pixels against expected colours: the fixed
 * background, panels, title bar and arrow, the feedback knob's coloured arc, and the tick marks
 * around knobs. Dial turns a knob's bounds into the pixel at a given radius and knob position, so
 * each test names a spot by where it sits on a dial rather than by raw coordinates. Expected
 * colours inside a dial go through UnderOutlineShadow first, because that shadow darkens
 * everything there. Each test calls Tick before Render so the knobs show the parameter values just
 * set.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvex::test;

namespace
{
const juce::Colour background { 0xff403c38 };
const juce::Colour panel { 0xff32302c };

// The knob's outline shadow lies over the whole dial: 0x50 black over what is beneath.
juce::Colour UnderOutlineShadow (juce::Colour c)
{
    return c.overlaidWith (juce::Colour (0x50000000));
}

::testing::AssertionResult IsColour (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    // Compares only red, green and blue, and ignores alpha. The result is the largest
    // single-channel difference, so a pixel 2 off in red and 3 off in blue still passes at the
    // default tolerance of 3.
    const auto actual = image.getPixelAt (x, y);
    const int difference = std::max ({ std::abs (actual.getRed() - expected.getRed()),
                                       std::abs (actual.getGreen() - expected.getGreen()),
                                       std::abs (actual.getBlue() - expected.getBlue()) });
    if (difference <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

/** Where a knob of the window draws things, by radius and knob position (0..1). */
struct Dial
{
    // For a 103 by 103 knob at (10, 66): cx = 10 + 51.5 = 61.5, cy = 66 + 41.5 + 6 = 113.5, and R
    // = 0.4 × 83 = 33.2, because the height less the value box is the smaller side.
    explicit Dial (const juce::Component& knob)
        : cx (knob.getX() + 0.5 * knob.getWidth()),
          cy (knob.getY() + 0.5 * (knob.getHeight() - 20) + 6.0), // the value box takes 20 pixels below
          R (0.4 * std::min (knob.getWidth(), knob.getHeight() - 20))
    {
    }

    /** `across` moves clockwise, at right angles to the radius. */
    juce::Point<int> At (double radius, double position, double across = 0.0) const
    {
        // Position 0 gives 1.2π, lower left of the centre, and position 1 gives 2.8π, lower right,
        // so the dial sweeps 288 degrees. Position 0.5 gives 2π, where sin is 0 and cos is 1, so
        // the point lies straight above the centre at (cx, cy − radius).
        const double angle = juce::MathConstants<double>::pi * (1.2 + 1.6 * position);
        const double s = std::sin (angle), c = std::cos (angle);
        // Screen y grows downward, which is why the cosine term is subtracted. floor picks the
        // pixel that contains the point.
        return { (int) std::floor (cx + radius * s + across * c), (int) std::floor (cy - radius * c + across * s) };
    }

    // 0.91 × R, for example 30.2 pixels when R = 33.2. This is the radius at which the arc tests
    // sample.
    double ArcRadius() const { return R - 2.25 * 0.04 * R; }

    double cx, cy, R;
};

/** The darkest pixel across the outer half of where a tick at this position would be
    (the inner half lies in the knob body's shadow).
*/
float DarkestTickPixel (const juce::Image& image, const Dial& dial, double position)
{
    // Ticks end 0.04 × R inside the dial radius. The loops sample a patch 1.5 pixels deep and 3
    // pixels wide below that end, 4 radii by 7 offsets, 28 pixels in all, so a tick a pixel or two
    // wide is still hit despite the flooring in At.
    const double tickOuterEnd = dial.R - 0.04 * dial.R;
    float darkest = 1.0f;
    // Steps of 0.5 add exactly in binary, so the last radius is tickOuterEnd itself.
    for (double r = tickOuterEnd - 1.5; r <= tickOuterEnd; r += 0.5)
        for (double across = -1.5; across <= 1.5; across += 0.5)
        {
            const auto p = dial.At (r, position, across);
            darkest = std::min (darkest, image.getPixelAt (p.x, p.y).getPerceivedBrightness());
        }
    return darkest;
}

TEST (EditorPixelsTest, BackgroundPanelsTitleBarAndArrow)
{
    OpenEditor window;
    window.Tick();
    const auto image = Render (*window.editor);
    // The window has a fixed size, and every coordinate below assumes it.
    ASSERT_EQ (image.getWidth(), 464);
    ASSERT_EQ (image.getHeight(), 562);

    struct Point
    {
        int x, y;
        juce::Colour colour;
        const char* what;
    };
    const Point points[] {
        { 3, 100, background, "left margin" },
        { 118, 299, background, "between panels 1 and 2" },
        { 232, 400, background, "between panels 2 and 3" },
        { 118, 556, background, "below the panels (they end at 554.25)" },
        { 118, 100, panel, "panel 1 between its knob columns" },
        { 118, 553, panel, "panel 2 at its bottom edge" },
        { 346, 100, panel, "panel 3 between its knob columns" },
        { 2, 0, juce::Colours::black, "title bar, top" },
        { 461, 26, juce::Colours::black, "title bar, last row" },
        { 2, 27, background, "below the title bar" },
        { 346, 289, background, "arrow shaft" },
        { 336, 299, background, "arrow shaft, lower" },
        { 340, 289, panel, "beside the arrow shaft" },
        { 362, 272, background, "arrow head" },
        { 348, 273, panel, "beside the arrow head" },
    };

    for (const auto& p : points)
        EXPECT_TRUE (IsColour (image, p.x, p.y, p.colour)) << p.what;
}

TEST (EditorPixelsTest, FeedbackArcRunsGreenYellowOrangeUpToTheValue)
{
    // Each expected colour is the arc's own shade darkened by the outline shadow, as the rendered
    // pixel is.
    const auto green = UnderOutlineShadow (juce::Colour (0xff60b030));
    const auto yellow = UnderOutlineShadow (juce::Colour (0xffffd820));
    const auto orange = UnderOutlineShadow (juce::Colour (0xffff4000));
    const auto none = UnderOutlineShadow (panel);

    // Knob positions halfway between ticks, so the translucent ticks do not get in the way.
    struct Case
    {
        float value;
        double position;
        juce::Colour colour;
    };
    // Reading a row: at value 0.8, positions up to 0.65 are green, 0.75 is yellow, and 0.85, past
    // the value, shows bare shadowed panel.
    const Case cases[] {
        { 0.0f, 0.05, none },   { 0.0f, 0.55, none },
        { 0.5f, 0.05, green },  { 0.5f, 0.45, green },  { 0.5f, 0.55, none },
        { 0.8f, 0.05, green },  { 0.8f, 0.65, green },  { 0.8f, 0.75, yellow }, { 0.8f, 0.85, none },
        { 1.0f, 0.55, green },  { 1.0f, 0.75, yellow }, { 1.0f, 0.85, yellow }, { 1.0f, 0.95, orange },
    };

    OpenEditor window;
    const Dial dial (window.Knob (HalvexDelayAudioProcessorEditor::feedbackKnob));
    for (const auto& c : cases)
    {
        // Each case sets the value, ticks so the knob picks it up, and renders again. The same
        // window is reused across all cases.
        window.processor.params.feedback->setValueNotifyingHost (c.value);
        window.Tick();
        const auto image = Render (*window.editor);
        const auto p = dial.At (dial.ArcRadius(), c.position);
        EXPECT_TRUE (IsColour (image, p.x, p.y, c.colour, 4)) << "feedback " << c.value << " at " << c.position;
    }
}

TEST (EditorPixelsTest, OnlyTheFeedbackKnobHasAnArc)
{
    OpenEditor window;
    // Every parameter is at its maximum, so any knob that drew an arc would show it at position
    // 0.55.
    for (auto* p : window.processor.getParameters())
        p->setValueNotifyingHost (1.0f);
    window.Tick();
    const auto image = Render (*window.editor);

    // Knobs 0, 2, 9 and 15 are sampled at the same radius where the feedback knob shows its arc.
    for (int i : { 0, 2, 9, 15 })
    {
        const Dial dial (window.Knob (i));
        const auto p = dial.At (dial.ArcRadius(), 0.55);
        EXPECT_TRUE (IsColour (image, p.x, p.y, UnderOutlineShadow (panel))) << i;
    }
}

TEST (EditorPixelsTest, TicksMarkTenthsOrTheKnobsPositions)
{
    OpenEditor window;
    window.Tick();
    const auto image = Render (*window.editor);
    // Both thresholds are relative to the shadowed panel. A tick must be darker than 65 % of its
    // brightness and an empty spot brighter than 85 %, which keeps the two checks apart by a
    // margin.
    const float shadowedPanel = UnderOutlineShadow (panel).getPerceivedBrightness();

    struct Case
    {
        int knob;
        double position;
        bool tick;
    };
    // Stepped knobs put their ticks at their own positions across the sweep. Five positions fall
    // at quarters, four at thirds, and sixteen at fifteenths, where 2/15 is the third tick. The
    // values 0.05, 0.1 and 0.2 lie between ticks.
    const Case cases[] {
        { 0, 0.0, true },  { 0, 0.1, true },   { 0, 0.05, false }, { 0, 1.0, true }, // continuous: tenths
        { 6, 0.25, true }, { 6, 0.1, false },  { 6, 0.5, true },                      // mode: five positions
        { 7, 1.0 / 3.0, true }, { 7, 0.2, false },                                    // units: four positions
        { 4, 2.0 / 15.0, true }, { 4, 0.1, false },                                   // time_a: sixteen positions
    };

    for (const auto& c : cases)
    {
        const float darkest = DarkestTickPixel (image, Dial (window.Knob (c.knob)), c.position);
        if (c.tick)
            EXPECT_LT (darkest, 0.65f * shadowedPanel) << "knob " << c.knob << " at " << c.position;
        else
            EXPECT_GT (darkest, 0.85f * shadowedPanel) << "knob " << c.knob << " at " << c.position;
    }
}
} // namespace
