/*
 * Checks the choice of text face and the look and feel's fonts and colours. SansSerifFace::Choose
 * is given the installed families through a predicate, and text buttons are rendered so their
 * pixels can be read.
 */
#include "EditorTestSupport.h"
#include "../../editor/SansSerifFace.h"

#include <gtest/gtest.h>

#include <set>

using namespace halvex::test;

namespace
{
TEST (SansSerifFaceTest, PrefersHelveticaNeueThenTheNearestInstalledStandIn)
{
    struct Case
    {
        std::set<juce::String> installed;
        juce::String chosen;
    };
    // Families are taken in a fixed order of preference, and DejaVu Sans is never picked. When
    // none of the wanted families is present, Choose returns an empty name, which leaves the
    // platform's default.
    const Case cases[] {
        { { "Helvetica Neue", "Helvetica", "Nimbus Sans" }, "Helvetica Neue" }, // macOS
        { { "DejaVu Sans", "Nimbus Sans", "Liberation Sans" }, "Nimbus Sans" }, // Debian with fonts-urw-base35
        { { "DejaVu Sans", "Liberation Sans" }, "Liberation Sans" },
        { { "DejaVu Sans" }, "" },                                                // the platform's default
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        const auto chosen = SansSerifFace::Choose ([&] (const juce::String& family) { return c.installed.count (family) > 0; });
        EXPECT_EQ (chosen, c.chosen);
    }
}

TEST (SansSerifFaceTest, TheWindowsTextHasARealTypeface)
{
    const TolvaneLookAndFeel lookAndFeel;
    // The look and feel is constructed before the default font is asked for its typeface. A name
    // is checked only when the wanted family or Nimbus Sans is installed, so on other machines
    // only a non-null face is required.
    const auto face = juce::Font (juce::FontOptions (16.5f)).getTypefacePtr();
    ASSERT_NE (face, nullptr);

    if (SansSerifFace::IsInstalled (SansSerifFace::wanted))
    {
        EXPECT_EQ (face->getName(), SansSerifFace::wanted);
    }
    else if (SansSerifFace::IsInstalled ("Nimbus Sans"))
    {
        EXPECT_EQ (face->getName(), "Nimbus Sans");
    }
}

TEST (LookAndFeelTest, ValueBoxesUse12Point8AndButtons16)
{
    OpenEditor window;
    auto& knob = window.Knob (0);
    auto* valueBox = ValueBoxOf (knob);
    ASSERT_NE (valueBox, nullptr);

    auto& lookAndFeel = knob.getLookAndFeel();
    ASSERT_NE (dynamic_cast<TolvaneLookAndFeel*> (&lookAndFeel), nullptr);
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*valueBox).getHeight(), 12.8f);
    EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), juce::Colour (0xff909090));

    juce::TextButton button ("OK");
    // For a button 40 pixels high, the text font is 16.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 16.0f);
}

TEST (LookAndFeelTest, TextButtonsAreFlatGreyWithGreyOrWhiteText)
{
    TolvaneLookAndFeel lookAndFeel;
    juce::TextButton button ("MMMM");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (80, 30);

    // Scans every pixel for the highest perceived brightness. On this button that pixel belongs to
    // the text.
    const auto brightestOf = [] (const juce::Image& image)
    {
        juce::Colour brightest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = image.getPixelAt (x, y);
        return brightest;
    };

    const auto enabled = Render (button);
    EXPECT_EQ (enabled.getPixelAt (40, 2), juce::Colour (0xff505050));  // the face
    EXPECT_EQ (enabled.getPixelAt (79, 29), juce::Colours::black);      // its hard shadow
    EXPECT_EQ (brightestOf (enabled), juce::Colour (0xffa0a0a0));

    // When the button is disabled, its brightest pixel is white instead of grey.
    button.setEnabled (false);
    EXPECT_EQ (brightestOf (Render (button)), juce::Colours::white);

    button.setLookAndFeel (nullptr);
}
} // namespace
