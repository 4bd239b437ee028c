#include "HalvexDelayAudioProcessorEditor.h"

namespace
{
    using Parameter = juce::AudioParameterFloatTolvane;

    const juce::Colour backgroundColour { 0xff403c38 };
    const juce::Colour panelColour { 0xff32302c };
    const juce::Colour titleColour { 0xffd0d0d0 };

    // Where each knob sits, in parameter order.
    struct KnobPlace
    {
        int column, row;
    };

    constexpr KnobPlace knobPlaces[HalvexDelayAudioProcessorEditor::numKnobs] {
        { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, // input, stereo, mix, feedback
        { 0, 2 }, { 1, 2 }, { 0, 3 }, { 1, 3 }, // time_a, time_b, mode, units
        { 2, 0 }, { 3, 0 }, { 2, 1 }, { 3, 1 }, // hp_freq, lp_freq, eq_boost, eq_freq
        { 2, 2 }, { 3, 2 }, { 2, 3 }, { 3, 3 }, // lfo_amnt, lfo_sped, chorus, comp
    };

    std::array<Parameter*, HalvexDelayAudioProcessorEditor::numKnobs> parametersInOrder (const HalvexDelayAudioProcessor& effect)
    {
        const auto& p = effect.params;
        return { p.input,  p.stereo, p.mix,    p.feedback, p.timeA,   p.timeB,   p.mode,   p.units,
                 p.hpFreq, p.lpFreq, p.eqBoost, p.eqFreq,  p.lfoAmnt, p.lfoSped, p.chorus, p.comp };
    }

    const TolvaneLookAndFeel::ColourBands feedbackBands {
        { 0.66667f, juce::Colour (0xff60b030) }, // green up to 73 %
        { 0.90909f, juce::Colour (0xffffd820) }, // yellow up to 100 %
        { 1.0f, juce::Colour (0xffff4000) },     // orange beyond, where every repeat grows
    };
} // namespace

HalvexDelayAudioProcessorEditor::HalvexDelayAudioProcessorEditor (HalvexDelayAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      effect (processorToEdit)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto bounds = KnobBounds (i);
        sliders[(size_t) i].setBounds ((int) bounds.getX(), (int) bounds.getY(), (int) bounds.getWidth(), (int) bounds.getHeight());
    }

    const auto parameters = parametersInOrder (effect);
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].Assign (parameters[i], juce::Slider::RotaryVerticalDrag);

    for (auto& slider : sliders)
        slider.addListener (this);

    for (auto& slider : sliders)
        addAndMakeVisible (slider);

    knobLookAndFeel.colourBands.try_emplace (&sliders[feedbackKnob], feedbackBands);
    setLookAndFeel (&knobLookAndFeel);

    setSize ((int) (columnX[3] + 113.0f + cellExtraWidth), (int) (rowY[3] + 119.0f));
    startTimer (timerPeriodMs);
}

HalvexDelayAudioProcessorEditor::~HalvexDelayAudioProcessorEditor()
{
    stopTimer();

    // Closed in the middle of a drag: the host must not keep the knob touched for ever.
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        sliders[i].removeListener (this);
        if (openGestures[i] > 0)
            sliders[i].param->endChangeGesture();
    }

    // The knobs must let go of the look and feel before it is destroyed with the members.
    setLookAndFeel (nullptr);
}

//==============================================================================
// The one path by which the window changes a parameter; the parameter itself asks the engine
// for a control update. A change that comes without a drag around it (a step from the
// keyboard) is a gesture of its own.
void HalvexDelayAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const int i = BoundKnobIndex (slider);
    if (i < 0)
        return;

    auto& knob = sliders[(size_t) i];
    const bool alone = openGestures[(size_t) i] == 0;
    if (alone)
        knob.param->beginChangeGesture();

    knob.param->setValueNotifyingHost ((float) knob.getValue());

    if (alone)
        knob.param->endChangeGesture();
}

// JUCE brackets a drag, a wheel step, a double-click and a typed value with these two.
void HalvexDelayAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    const int i = BoundKnobIndex (slider);
    if (i >= 0 && openGestures[(size_t) i]++ == 0)
        sliders[(size_t) i].param->beginChangeGesture();
}

void HalvexDelayAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    const int i = BoundKnobIndex (slider);
    if (i >= 0 && openGestures[(size_t) i] > 0 && --openGestures[(size_t) i] == 0)
        sliders[(size_t) i].param->endChangeGesture();
}

int HalvexDelayAudioProcessorEditor::BoundKnobIndex (const juce::Slider* slider) const
{
    for (size_t i = 0; i < sliders.size(); ++i)
        if (slider == &sliders[i])
            return sliders[i].param != nullptr ? (int) i : -1;

    return -1;
}

void HalvexDelayAudioProcessorEditor::buttonClicked (juce::Button*) {}

void HalvexDelayAudioProcessorEditor::timerCallback()
{
    if (effect.editorRefreshPending.exchange (false))
        refreshAllSliders = true;

    for (auto* parameter : effect.getParameters())
    {
        auto* p = dynamic_cast<Parameter*> (parameter);
        if (p == nullptr || p->boundSlider == nullptr)
            continue;

        // Taking the flag before reading the value keeps a change that lands in between.
        const bool changed = p->boundSlider->valueListener.changed.exchange (false);
        if (! (changed || refreshAllSliders))
            continue;

        // Without notification, so showing a value never writes it back.
        p->boundSlider->setValue (p->get(), juce::dontSendNotification);

        // A choice can change what the knobs after it mean.
        if (p->translation == Parameter::Choice)
            refreshAllSliders = true;
    }

    if (refreshAllSliders)
    {
        refreshAllSliders = false;
        sliders[timeBKnob].setVisible (DelayBIsUsed());
        repaint();
    }
}

bool HalvexDelayAudioProcessorEditor::DelayBIsUsed() const
{
    return effect.params.mode->GetChoiceIndex() != 0;
}

//==============================================================================
juce::Rectangle<float> HalvexDelayAudioProcessorEditor::KnobBounds (int knob) const
{
    const auto place = knobPlaces[knob];
    return { columnX[place.column], rowY[place.row], knobSize, knobSize };
}

juce::Rectangle<float> HalvexDelayAudioProcessorEditor::PanelBounds (int firstColumn, int lastColumn,
                                                                     int firstRow, int lastRow) const
{
    const float cellWidth = knobSize + cellExtraWidth;
    const float cellHeight = knobSize + panelMargin + 1.5f * textHeight;
    return { columnX[firstColumn],
             rowY[firstRow] - panelMargin - textHeight,
             columnX[lastColumn] - columnX[firstColumn] + cellWidth,
             rowY[lastRow] - rowY[firstRow] + cellHeight };
}

void HalvexDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setFont (textHeight);

    PaintPanels (g);
    PaintArrow (g);
    PaintLabels (g);
    PaintTitleBar (g);
}

void HalvexDelayAudioProcessorEditor::resized() {}

void HalvexDelayAudioProcessorEditor::PaintPanels (juce::Graphics& g) const
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (PanelBounds (0, 1, 0, 1), panelCornerRadius); // levels and feedback
    g.fillRoundedRectangle (PanelBounds (0, 1, 2, 3), panelCornerRadius); // timing and routing
    g.fillRoundedRectangle (PanelBounds (2, 3, 0, 3), panelCornerRadius); // the feedback path's tone
}

// Points from the timing panel at the tone panel, cut out of the tone panel.
void HalvexDelayAudioProcessorEditor::PaintArrow (juce::Graphics& g) const
{
    const float cellWidth = knobSize + cellExtraWidth;
    const float cellHeight = knobSize + panelMargin + 1.5f * textHeight;
    const juce::Point<float> tip { columnX[2] + cellWidth, rowY[1] + cellHeight };

    g.setColour (backgroundColour);
    g.drawLine ({ tip.translated (-10.0f, -15.0f), tip.translated (20.0f, -45.0f) }, 5.0f);

    juce::Path head;
    head.addTriangle (tip.translated (25.0f, -50.0f), tip.translated (5.0f, -50.0f), tip.translated (25.0f, -30.0f));
    g.fillPath (head);
}

juce::String HalvexDelayAudioProcessorEditor::KnobLabel (int knob) const
{
    const auto* p = sliders[(size_t) knob].param;
    if (p == nullptr)
        return {};
    return (knob == timeBKnob && ! DelayBIsUsed()) ? juce::String ("---") : p->name;
}

void HalvexDelayAudioProcessorEditor::PaintLabels (juce::Graphics& g) const
{
    g.setColour (juce::Colours::white);

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto place = knobPlaces[i];
        g.drawFittedText (KnobLabel (i), (int) columnX[place.column], (int) (rowY[place.row] - textHeight / 2.0f),
                          (int) knobSize, (int) textHeight, juce::Justification::centred, 1, 0.0f);
    }
}

void HalvexDelayAudioProcessorEditor::PaintTitleBar (juce::Graphics& g) const
{
    const int width = getWidth();

    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, width, (int) textHeight + 11);

    g.setFont (12.5f);
    g.drawFittedText (juce::String::formatted ("version %d.%d - ", 54, 231) + HALVEX_WEBSITE,
                      7, 27, width - 7, (int) textHeight, juce::Justification::centred, 1, 0.0f);

    g.setColour (titleColour);
    g.setFont (textHeight);
    g.drawFittedText ("TolVANE's Halvex Delay", 7, 6, width - 7, (int) textHeight,
                      juce::Justification::centred, 1, 0.0f);
}
