/*
 * Checks how each ParameterSlider maps its parameter: the range and step of every knob, the names
 * shown for the two choice knobs, the read-only value box, resetting to the default, and drag
 * sensitivity. PositionsOf sweeps a knob across its range and collects the values the slider snaps
 * to, so stepped knobs can be compared by count and spacing. ParameterOf gives the parameter bound
 * to each knob of the OpenEditor.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace halvex::test;

namespace
{
/** The distinct values a knob can take: a fine sweep of its range, snapped as a drag would. */
std::vector<double> PositionsOf (ParameterSlider& knob)
{
    std::set<double> positions;
    for (int i = 0; i <= 1000; ++i)
    {
        // The sweep makes 1001 settings from 0 to the maximum, and setValue snaps each one to the
        // interval. A five-position knob therefore yields five distinct values and a continuous
        // one yields 1001.
        knob.setValue (knob.getMaximum() * i / 1000.0, juce::dontSendNotification);
        positions.insert (knob.getValue());
    }
    return { positions.begin(), positions.end() };
}

TEST (ParameterSliderTest, EachKnobSpansThePositionsOfItsParameter)
{
    struct Case
    {
        int knob;
        double maximum, interval;
        size_t positions; // 0: continuous
    };
    // Mode has ten positions in ninths but only five names, so its knob stops at 4/9. Units has
    // six positions in fifths and four names, so it stops at 3/5.
    const Case cases[] {
        { 0, 1.0, 0.0, 0 },              // input
        { 3, 1.0, 0.0, 0 },              // feedback
        { 4, 1.0, 1.0 / 15.0, 16 },      // time_a
        { 5, 1.0, 1.0 / 15.0, 16 },      // time_b
        { 6, 4.0 / 9.0, 1.0 / 9.0, 5 },  // mode: the five names of its ten positions
        { 7, 3.0 / 5.0, 1.0 / 5.0, 4 },  // units: the four names of its six positions
        { 8, 1.0, 0.0, 0 },              // hp_freq
        { 15, 1.0, 0.0, 0 },             // comp
    };

    OpenEditor window;
    for (const auto& c : cases)
    {
        auto& knob = window.Knob (c.knob);
        SCOPED_TRACE (knob.param->paramID);
        EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), c.maximum);
        EXPECT_NEAR (knob.getInterval(), c.interval, 1e-12);

        const auto positions = PositionsOf (knob);
        if (c.positions == 0)
        {
            // A continuous knob keeps all 1001 sweep values distinct.
            EXPECT_GT (positions.size(), 1000u);
            continue;
        }
        ASSERT_EQ (positions.size(), c.positions);
        // Stepped positions must start at 0 and rise by exactly one interval each.
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_NEAR (positions[i], (double) i * c.interval, 1e-9);
    }
}

TEST (ParameterSliderTest, ChoiceKnobsShowTheNamesInPositionOrder)
{
    OpenEditor window;
    // Names are compared in the order PositionsOf returns them, which is ascending.
    const std::vector<std::string> expected[] { { "Link A-B", "Stereo", "Pingpong", "Stereo rev.", "Pong rev." },
                                                { "16ths", "16ths/10", "Sec", "Msec" } };
    const int knobs[] { 6, 7 };

    for (int k = 0; k < 2; ++k)
    {
        auto& knob = window.Knob (knobs[k]);
        std::vector<std::string> shown;
        for (double position : PositionsOf (knob))
            shown.push_back (knob.getTextFromValue (position).toStdString());
        EXPECT_EQ (shown, expected[k]);
    }
}

TEST (ParameterSliderTest, ValueBoxShowsTheParametersOwnTextAndCannotBeEdited)
{
    OpenEditor window;
    window.SelectProgram (13); // "Spacy Modulator": values all over the ranges
    window.Tick();

    for (int i = 0; i < HalvexDelayAudioProcessorEditor::numKnobs; ++i)
    {
        auto& knob = window.Knob (i);
        auto& p = window.ParameterOf (i);
        SCOPED_TRACE (p.paramID);

        EXPECT_FALSE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        auto* valueBox = ValueBoxOf (knob);
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->getText(), p.getCurrentValueAsText());
        EXPECT_FALSE (valueBox->isEditable());

        // The text for a few normalised values must match what the host reads for the same value.
        for (float v : { 0.0f, 0.25f, 0.5f, 1.0f })
            EXPECT_EQ (knob.getTextFromValue (v), AsHostSees (p).getText (v, 1024)) << v;
    }
}

TEST (ParameterSliderTest, DoubleClickOrCtrlClickReturnsToTheParametersDefault)
{
    OpenEditor window;
    window.Tick();

    for (int i : { 1, 6, 9 }) // stereo, mode, lp_freq
    {
        auto& knob = window.Knob (i);
        auto& p = window.ParameterOf (i);
        SCOPED_TRACE (p.paramID);
        // The double-click value must be the parameter's default, and it is read before any click.
        EXPECT_FLOAT_EQ ((float) knob.getDoubleClickReturnValue(), p.defaultValue);

        // The parameter is set to 0 first, so the reset has something to undo.
        p.setValueNotifyingHost (0.0f);
        window.Tick();
        MouseOnKnob (knob).DoubleClick();
        EXPECT_FLOAT_EQ (p.get(), p.defaultValue);

        p.setValueNotifyingHost (0.0f);
        window.Tick();
        MouseOnKnob ctrlClick (knob);
        ctrlClick.Press (juce::ModifierKeys::ctrlModifier);
        ctrlClick.Release();
        EXPECT_FLOAT_EQ (p.get(), p.defaultValue);
    }

    // Alt is for fine dragging: an Alt-click leaves the knob where it is.
    auto& mix = window.ParameterOf (2);
    mix.setValueNotifyingHost (0.9f);
    window.Tick();
    MouseOnKnob altClick (window.Knob (2));
    altClick.Press (juce::ModifierKeys::altModifier);
    altClick.Release();
    EXPECT_FLOAT_EQ (mix.get(), 0.9f);
}

TEST (ParameterSliderTest, DragCoversTheRangeIn250PixelsOr2500WithAltHeldAtTheStart)
{
    OpenEditor window;
    auto& knob = window.Knob (2); // mix, continuous, starts at 0.3
    auto& mix = window.ParameterOf (2);
    window.Tick();

    MouseOnKnob mouse (knob);
    mouse.Press();
    // Alt pressed after the mouse went down is ignored. 100 pixels at 250 per range add 0.4,
    // giving 0.7.
    mouse.DragUp (100.0f, juce::ModifierKeys::altModifier); // Alt pressed too late
    EXPECT_NEAR (mix.get(), 0.3f + 100.0f / 250.0f, 1e-6);
    mouse.Release();
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250);

    mix.setValueNotifyingHost (0.3f);
    window.Tick();
    // Alt held at the press sets 2500 pixels per range for the whole drag, so 100 pixels add only
    // 0.04.
    mouse.Press (juce::ModifierKeys::altModifier);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 2500);
    mouse.DragUp (100.0f); // Alt released during the drag
    EXPECT_NEAR (mix.get(), 0.3f + 100.0f / 2500.0f, 1e-6);
    mouse.Release();

    // No modifier switches to velocity dragging: the value follows the distance only.
    mix.setValueNotifyingHost (0.3f);
    window.Tick();
    const auto allKeys = juce::ModifierKeys (juce::ModifierKeys::ctrlAltCommandModifiers | juce::ModifierKeys::shiftModifier);
    mouse.Press();
    // Both moves go to the same spot, 50 pixels above the start. Because the value depends only on
    // distance, it stays at 0.3 + 0.2.
    mouse.DragUp (50.0f, allKeys);
    mouse.DragUp (50.0f, allKeys);
    EXPECT_NEAR (mix.get(), 0.3f + 50.0f / 250.0f, 1e-6);
    mouse.Release();
    EXPECT_FALSE (knob.getVelocityBasedMode());
}

TEST (ParameterSliderTest, ClosingTheWindowUnhooksEveryKnobFromItsParameter)
{
    OpenEditor window;
    window.editor.reset();

    for (auto* p : window.processor.getParameters())
    {
        // Each parameter must drop its pointer to the destroyed knob.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloatTolvane*> (p)->boundSlider, nullptr);
        p->setValueNotifyingHost (0.5f); // must not reach a destroyed knob (checked under ASan)
    }
}
} // namespace
