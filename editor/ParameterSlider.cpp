#include "ParameterSlider.h"

ValueChangeListener::~ValueChangeListener() = default;

void ValueChangeListener::parameterValueChanged (int, float)
{
    // Called under the parameter's listener lock, maybe on the audio thread: a flag, nothing more.
    changed = true;
}

void ValueChangeListener::parameterGestureChanged (int, bool) {}

//==============================================================================
ParameterSlider::ParameterSlider()
{
    setSliderStyle (RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider()
{
    if (param == nullptr)
        return;

    param->removeListener (&valueListener);

    // Another editor may have bound the parameter since; only our own link is stale.
    if (param->boundSlider == this)
        param->boundSlider = nullptr;
}

void ParameterSlider::Assign (juce::AudioParameterFloatTolvane* p, SliderStyle style)
{
    jassert (p != nullptr && param == nullptr);

    param = p;
    p->boundSlider = this;

    setSliderStyle (style);
    textFromValueFunction = [p] (double v) { return juce::String::fromUTF8 (p->ValueToText ((float) v).c_str()); };
    SetRangeFrom (*p);
    setTextBoxStyle (TextBoxBelow, true, 100, 20);

    setColour (textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (textBoxTextColourId, juce::Colour (0xff909090));

    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);

    // Alt held when the drag starts makes the whole drag ten times finer.
    onDragStart = [this]
    {
        const bool fine = juce::ModifierKeys::currentModifiers.isAltDown();
        setMouseDragSensitivity (fine ? fineDragPixelsForFullRange : dragPixelsForFullRange);
    };

    setDoubleClickReturnValue (true, p->defaultValue, juce::ModifierKeys::ctrlModifier);

    p->addListener (&valueListener);
}

// A choice knob spans only the named positions, even where the parameter reserves more.
void ParameterSlider::SetRangeFrom (const juce::AudioParameterFloatTolvane& p)
{
    const double steps = p.numSteps;

    if (p.translation == juce::AudioParameterFloatTolvane::Choice)
    {
        const double names = (double) p.choiceNames.size();
        jassert (names >= 2.0);
        const double maximum = (names - 1.0) / (steps - 1.0);
        setRange (0.0, maximum, maximum / (names - 1.0));
        return;
    }

    setRange (0.0, 1.0, p.numSteps >= 2 ? 1.0 / (steps - 1.0) : 0.0);
}
