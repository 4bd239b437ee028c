/*
 * Exercises the editor window as a whole: its fixed layout and knob table, how parameter values
 * reach the knobs at each Tick, when the Delay B knob is hidden, and how turning a knob reaches
 * the host and the audio. Each test builds an OpenEditor with its timer driven by hand, so it can
 * check the state both before and after the window updates. HostSpy records the begin, value and
 * end notifications, which the gesture tests compare as journals. RenderAround plays the same
 * noise through two processors so that a change by hand and one by automation can be compared
 * sample for sample.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace halvex::test;

namespace
{
constexpr int timeB = HalvexDelayAudioProcessorEditor::timeBKnob;
// Knob 6 drives the delay mode, which decides whether Delay B is shown.
constexpr int modeKnob = 6;

TEST (EditorWindowTest, FixedWindowWithOneKnobPerParameterInTheKnobTable)
{
    // Sixteen knobs sit in columns at x = 10, 123, 238 and 351 and in rows at y = 66, 185, 324 and
    // 443. Entry i is knob i and also parameter i.
    const juce::Rectangle<int> bounds[] {
        { 10, 66, 103, 103 },   { 123, 66, 103, 103 },  { 10, 185, 103, 103 },  { 123, 185, 103, 103 },
        { 10, 324, 103, 103 },  { 123, 324, 103, 103 }, { 10, 443, 103, 103 },  { 123, 443, 103, 103 },
        { 238, 66, 103, 103 },  { 351, 66, 103, 103 },  { 238, 185, 103, 103 }, { 351, 185, 103, 103 },
        { 238, 324, 103, 103 }, { 351, 324, 103, 103 }, { 238, 443, 103, 103 }, { 351, 443, 103, 103 },
    };
    const char* const labels[] { "Delay gain", "Stereo width", "Dry/wet", "Feedback", "Delay A", "Delay B",
                                 "Delay mode", "Units", "Highpass freq.", "Lowpass freq.", "EQ boost",
                                 "EQ freq.", "LFO amount", "LFO speed", "Chorus", "Compressor" };

    OpenEditor window;
    EXPECT_EQ (window.editor->getWidth(), 464);
    EXPECT_EQ (window.editor->getHeight(), 562);
    EXPECT_FALSE (window.editor->isResizable());

    const auto& parameters = window.processor.getParameters();
    for (int i = 0; i < HalvexDelayAudioProcessorEditor::numKnobs; ++i)
    {
        auto& knob = window.Knob (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (knob.getBounds(), bounds[i]);
        EXPECT_EQ (knob.getParentComponent(), window.editor.get());
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        ASSERT_EQ (knob.param, parameters[i]);
        // The link runs both ways: the parameter points back at the knob bound to it.
        EXPECT_EQ (knob.param->boundSlider, &knob);
        EXPECT_EQ (window.editor->KnobLabel (i), labels[i]);
    }
}

TEST (EditorWindowTest, TheFirstTickShowsEveryParameter)
{
    OpenEditor window;
    // Mode 0 is Link A-B, which hides Delay B once the first Tick has run.
    window.processor.params.mode->setValueNotifyingHost (0.0f);
    window.processor.params.lfoSped->setValueNotifyingHost (0.8f);
    window.Tick();

    // One Tick clears the pending refresh, so nothing is left for later ticks.
    EXPECT_FALSE (window.processor.editorRefreshPending);
    EXPECT_FLOAT_EQ ((float) window.Knob (13).getValue(), 0.8f);
    // Worked out: 0.1875 × 15 = 2.81, which is nearest to step 3, and 3/15 = 0.2.
    EXPECT_DOUBLE_EQ (window.Knob (4).getValue(), 0.2); // 0.1875 shown at the nearest of 16 positions
    EXPECT_FALSE (window.Knob (timeB).isVisible());
}

/** The three roads by which a mode reaches the window. */
struct ModeSource
{
    const char* name;
    std::function<void (OpenEditor&, float)> set;
};

// Each entry sets the mode in its own way: through the knob with a synchronous notification, as
// host automation on the audio thread, or by restoring settings XML that carries a mode attribute.
const ModeSource modeSources[] {
    { "knob", [] (OpenEditor& w, float v) { w.Knob (modeKnob).setValue (v, juce::sendNotificationSync); } },
    { "automation", [] (OpenEditor& w, float v) { Automate (*w.processor.params.mode, v); } },
    { "state", [] (OpenEditor& w, float v) {
          RestoreXmlText (w.processor, "<settings mode=\"" + std::to_string (v) + "\"/>");
      } },
};

TEST (EditorWindowTest, DelayBKnobIsHiddenAndUnlabelledOnlyForLinkAB)
{
    struct Case
    {
        float mode;
        bool delayBUsed;
    };
    // Mode positions are ninths, so the boundary between Link A-B and the next position is 1/18 ≈
    // 0.0556. That makes 0.05 round to position 0 and 0.06 round to position 1.
    const Case cases[] {
        { 0.0f, false }, { 1.0f / 9.0f, true }, { 2.0f / 9.0f, true }, { 3.0f / 9.0f, true }, { 4.0f / 9.0f, true },
        { 0.05f, false }, // still nearest to Link A-B
        { 0.06f, true },
        { 1.0f, true }, // a position without a name is not Link A-B either
    };

    for (const auto& source : modeSources)
    {
        for (const auto& c : cases)
        {
            // The knob's maximum is 4/9, so it cannot be set to any higher mode.
            if (std::string (source.name) == "knob" && c.mode > 4.0f / 9.0f)
                continue; // the knob stops at its last name

            SCOPED_TRACE (std::string (source.name) + " " + std::to_string (c.mode));
            OpenEditor window;
            // The first Tick runs before the change, so the second one shows the change itself
            // rather than the window's first refresh.
            window.Tick();
            source.set (window, c.mode);
            window.Tick();

            EXPECT_EQ (window.Knob (timeB).isVisible(), c.delayBUsed);
            EXPECT_EQ (window.editor->KnobLabel (timeB), c.delayBUsed ? "Delay B" : "---");
        }
    }
}

TEST (EditorWindowTest, AProgramSwitchesDelayBAtTheNextTick)
{
    OpenEditor window;
    window.Tick();

    // Until the next Tick the knob still shows the earlier program's state, because program
    // changes reach the window only through the timer.
    window.SelectProgram (1); // "Bass Echo 1": Link A-B
    EXPECT_TRUE (window.Knob (timeB).isVisible());
    window.Tick();
    EXPECT_FALSE (window.Knob (timeB).isVisible());
    EXPECT_EQ (window.editor->KnobLabel (timeB), "---");

    window.SelectProgram (0); // "Default": Pingpong
    window.Tick();
    EXPECT_TRUE (window.Knob (timeB).isVisible());
    EXPECT_EQ (window.editor->KnobLabel (timeB), "Delay B");
}

TEST (EditorWindowTest, AProgramOrRestoredStateReachesAllSixteenKnobsAtTheNextTick)
{
    // Both loaders load the same settings, either by selecting program 11 or by restoring its
    // settings string as XML. Each must leave every knob matching its parameter.
    const std::function<void (OpenEditor&)> loaders[] {
        [] (OpenEditor& w) { w.SelectProgram (11); }, // "Retro Reverb"
        [] (OpenEditor& w) { RestoreXmlText (w.processor, "<settings" + w.processor.programs[11].settings.toStdString() + "/>"); },
    };

    for (const auto& load : loaders)
    {
        OpenEditor window;
        window.Tick();

        load (window);
        // Both loaders must flag a full refresh for the window. The ASSERT stops the test if they
        // do not, since the checks after it would then prove nothing.
        ASSERT_TRUE (window.processor.editorRefreshPending);
        window.Tick();
        EXPECT_FALSE (window.processor.editorRefreshPending);

        for (int i = 0; i < HalvexDelayAudioProcessorEditor::numKnobs; ++i)
        {
            auto& knob = window.Knob (i);
            // Failures are labelled with the parameter's ID. The tolerance below is 1e-6 for a
            // continuous knob, whose interval is 0, and half of 1/15 plus 1e-6 for a
            // sixteen-position knob.
            SCOPED_TRACE (knob.param->paramID);
            // Stepped knobs show the nearest of their positions.
            EXPECT_NEAR (knob.getValue(), window.ParameterOf (i).get(), knob.getInterval() / 2.0 + 1e-6);
            // The knob's text must equal the parameter's own text, even where the knob rounds the
            // value to a position.
            EXPECT_EQ (knob.getTextFromValue (knob.getValue()), window.ParameterOf (i).getCurrentValueAsText());
        }
    }
}

TEST (EditorWindowTest, AChoiceChangeRefreshesTheKnobsAfterIt)
{
    OpenEditor window;
    window.Tick();

    // Knobs out of step with their parameters, as nothing but a full refresh would notice.
    window.Knob (0).setValue (0.9, juce::dontSendNotification);  // input, before the choices
    window.Knob (12).setValue (0.9, juce::dontSendNotification); // lfo_amnt, after them

    // Changing a choice parameter refreshes the knobs after the choices. After the Tick, knob 7
    // shows 0.4, knob 12 is pulled back to its parameter's value of 0, and knob 0, which comes
    // before the choices, keeps the 0.9 set by hand.
    Automate (*window.processor.params.units, 0.4f);
    window.Tick();

    EXPECT_NEAR (window.Knob (7).getValue(), 0.4, 1e-6);
    EXPECT_DOUBLE_EQ (window.Knob (12).getValue(), 0.0);
    EXPECT_DOUBLE_EQ (window.Knob (0).getValue(), 0.9);
}

TEST (EditorWindowTest, ShowingAValueNeverWritesItBack)
{
    OpenEditor window;
    auto& params = window.processor.params;
    params.mode->setValueNotifyingHost (0.5f); // position 5: beyond the knob's last name
    // Cleared here, so any true value seen later would have to come from the Ticks.
    window.processor.controlUpdatePending = false;

    HostSpy host (window.processor);
    window.Tick();
    // Forced on so that the second Tick takes the full-refresh path as well.
    window.processor.editorRefreshPending = true;
    window.Tick();

    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (host.gestures, 0);
    EXPECT_FALSE (window.processor.controlUpdatePending);
    // The knob shows 0.2 for timeA, yet the parameter keeps 0.1875. Likewise the mode keeps 0.5
    // while its knob shows 4/9.
    EXPECT_FLOAT_EQ (params.timeA->get(), 0.1875f); // between the knob's positions
    EXPECT_FLOAT_EQ (params.mode->get(), 0.5f);
    EXPECT_NEAR (window.Knob (modeKnob).getValue(), 4.0 / 9.0, 1e-9);
}

TEST (EditorWindowTest, TurningAKnobSetsTheParameterInsideOneGestureAndAsksForAControlUpdate)
{
    OpenEditor window;
    window.Tick();
    window.processor.controlUpdatePending = false;
    HostSpy host (window.processor);

    // Dragging up 50 pixels at 250 pixels per full range adds 0.2, so the expected value is 30/110
    // + 0.2 ≈ 0.473.
    auto& knob = window.Knob (3); // feedback, at 30/110
    MouseOnKnob mouse (knob);
    mouse.Press();
    // Pressing alone begins the gesture but does not yet ask for a control update.
    EXPECT_FALSE (window.processor.controlUpdatePending);
    EXPECT_EQ (host.journal, (std::vector<std::string> { "begin 3" })); // touched before it moves
    mouse.DragUp (50.0f);
    mouse.Release();

    const float expected = (float) (knob.getValue());
    EXPECT_NEAR (expected, 30.0 / 110.0 + 0.2, 1e-6);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_FLOAT_EQ (host.changes[0].value, expected);
    EXPECT_EQ (host.journal, (std::vector<std::string> { "begin 3", "value 3", "end 3" }));
    EXPECT_FLOAT_EQ (window.processor.params.feedback->get(), expected);
    EXPECT_TRUE (window.processor.controlUpdatePending);
    EXPECT_TRUE (knob.valueListener.changed);

    // The Tick clears the knob's changed flag without sending anything more to the host.
    window.Tick();
    EXPECT_FALSE (knob.valueListener.changed);
    EXPECT_TRUE (host.changes.size() == 1u);
}

TEST (EditorWindowTest, EveryWayOfChangingAKnobIsOneGestureAroundItsChanges)
{
    using Journal = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::function<void (ParameterSlider&)> act;
        Journal journal;
    };
    // Each case expects its value changes to sit inside begin and end notifications. A drag in two
    // moves sends two values within one gesture.
    const Case cases[] {
        { "a drag in two moves", [] (ParameterSlider& k) { MouseOnKnob m (k); m.Press(); m.DragUp (30.0f); m.DragUp (60.0f); m.Release(); },
          { "begin 3", "value 3", "value 3", "end 3" } },
        { "a wheel step", [] (ParameterSlider& k) { MouseOnKnob (k).WheelUp(); }, { "begin 3", "value 3", "end 3" } },
        { "an arrow key", [] (ParameterSlider& k) { k.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          { "begin 3", "value 3", "end 3" } },
        { "a ctrl-click", [] (ParameterSlider& k) { MouseOnKnob m (k); m.Press (juce::ModifierKeys::ctrlModifier); m.Release(); },
          { "begin 3", "value 3", "end 3" } },
        // Each click touches the knob without moving it; the reset comes after the second.
        { "a double-click", [] (ParameterSlider& k) { MouseOnKnob (k).DoubleClick(); },
          { "begin 3", "end 3", "begin 3", "end 3", "begin 3", "value 3", "end 3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenEditor window;
        window.processor.params.feedback->setValueNotifyingHost (0.5f); // away from its default
        window.Tick();
        HostSpy host (window.processor);

        c.act (window.Knob (3));

        EXPECT_EQ (host.journal, c.journal);
        // Every action must move the value off 0.5. The double-click and the ctrl-click do this by
        // returning the knob to its default.
        EXPECT_NE (window.processor.params.feedback->get(), 0.5f);
    }
}

/** Noise through the processor in blocks of 512, with `change` made between block 20 and 21. */
std::vector<float> RenderAround (HalvexDelayAudioProcessor& processor, const std::function<void()>& change)
{
    // Stereo at 48 kHz in blocks of 512. The fixed seed of 99 gives both runs the same noise.
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    juce::Random random (99);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (int n = 0; n < 42; ++n)
    {
        // The change comes after blocks 0 to 20 have been processed, so both runs share the same
        // history up to that point.
        if (n == 21)
            change();
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                block.setSample (channel, i, random.nextFloat() - 0.5f);
        processor.processBlock (block, midi);
        // Each block appends its 512 left samples and then its 512 right samples, 42 × 1024 =
        // 43,008 samples in all.
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        output.insert (output.end(), block.getReadPointer (1), block.getReadPointer (1) + 512);
    }
    return output;
}

TEST (EditorWindowTest, AKnobTurnedInTheWindowSoundsAsTheSameChangeFromTheHost)
{
    for (const int knob : { 2, 3, 4, 9 }) // mix, feedback, time_a, lp_freq
    {
        OpenEditor turned;
        turned.Tick();
        const auto byHand = RenderAround (turned.processor, [&]
        {
            MouseOnKnob mouse (turned.Knob (knob));
            mouse.Press();
            // A negative DragUp moves the mouse 60 pixels down.
            mouse.DragUp (-60.0f);
            mouse.Release();
        });
        // The value the drag reached is then sent by automation to a fresh processor.
        const float value = turned.ParameterOf (knob).get();
        ASSERT_NE (value, turned.ParameterOf (knob).defaultValue) << "the drag moved nothing";

        OpenEditor automated;
        const auto byHost = RenderAround (automated.processor, [&] { Automate (automated.ParameterOf (knob), value); });

        // The comparison is exact: a turn by hand must produce the very same samples as automation
        // to the same value at the same block.
        EXPECT_TRUE (std::equal (byHand.begin(), byHand.end(), byHost.begin(), byHost.end(),
                                 [] (float a, float b) { return juce::exactlyEqual (a, b); }))
            << turned.ParameterOf (knob).paramID;
    }
}

TEST (EditorWindowTest, ClosingTheWindowInTheMiddleOfADragEndsTheGesture)
{
    OpenEditor window;
    window.Tick();
    HostSpy host (window.processor);

    MouseOnKnob mouse (window.Knob (9)); // lp_freq
    mouse.Press();
    mouse.DragUp (-40.0f);
    // Destroying the editor while the button is still down must close the gesture, so the host
    // sees end 9 even without a release.
    window.editor.reset();

    EXPECT_EQ (host.journal, (std::vector<std::string> { "begin 9", "value 9", "end 9" }));
}
} // namespace
