#pragma once

#include "../effect/HalvexDelayAudioProcessor.h"
#include "ParameterSlider.h"
#include "TolvaneLookAndFeel.h"

#include <array>

/** The fixed 464 × 562 window: sixteen knobs on three panels under a title bar.

    It writes a parameter only when the user turns its knob, inside a change gesture so that a
    host in touch or latch mode records it, and follows every other change (automation,
    programs, restored state) by polling the parameters on a 66 ms timer.
*/
class HalvexDelayAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        private juce::Slider::Listener,
                                        private juce::Button::Listener,
                                        private juce::Timer
{
public:
    explicit HalvexDelayAudioProcessorEditor (HalvexDelayAudioProcessor& processorToEdit);
    ~HalvexDelayAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick of the refresh timer; public so that a headless renderer can run it. */
    void timerCallback() override;

    /** The text painted above a knob: its parameter's name, or "---" over an unused Delay B. */
    juce::String KnobLabel (int knob) const;

    static constexpr int numKnobs = 16;
    static constexpr int timeBKnob = 5;
    static constexpr int feedbackKnob = 3;
    static constexpr int timerPeriodMs = 66;

    std::array<ParameterSlider, numKnobs> sliders;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** The knob's index, or -1 for a slider that is not one of ours or has no parameter. */
    int BoundKnobIndex (const juce::Slider*) const;

    /** Delay B has a knob of its own in every mode but "Link A-B". */
    bool DelayBIsUsed() const;

    juce::Rectangle<float> KnobBounds (int knob) const;
    juce::Rectangle<float> PanelBounds (int firstColumn, int lastColumn, int firstRow, int lastRow) const;
    void PaintPanels (juce::Graphics&) const;
    void PaintArrow (juce::Graphics&) const;
    void PaintLabels (juce::Graphics&) const;
    void PaintTitleBar (juce::Graphics&) const;

    HalvexDelayAudioProcessor& effect;
    TolvaneLookAndFeel knobLookAndFeel;
    float textHeight = 16.5f;
    float knobSize = 103.0f;
    float cellExtraWidth = 0.0f;
    float panelMargin = 6.0f;
    float panelCornerRadius = 6.0f;
    float columnX[4] { 10.0f, 123.0f, 238.0f, 351.0f };
    float rowY[4] { 66.0f, 185.0f, 324.0f, 443.0f };
    bool refreshAllSliders = true;

    // Gestures each knob has begun and not ended. JUCE nests them: a double-click's reset
    // comes inside the press that began a drag; the host hears only the outer pair.
    std::array<int, numKnobs> openGestures {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexDelayAudioProcessorEditor)
};
