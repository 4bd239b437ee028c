#pragma once

#include "../base/AudioParameterFloatTolvane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Marks its knob out of date whenever the parameter changes, on whatever thread that is. */
class ValueChangeListener : public juce::AudioProcessorParameter::Listener
{
public:
    ~ValueChangeListener() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Cleared only by the editor's timer once it has shown the new value.
    std::atomic<bool> changed { true };
};

/** A rotary knob over one parameter's normalised value, its value box showing the
    parameter's own text. It never writes the parameter: the editor does.
*/
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    void Assign (juce::AudioParameterFloatTolvane* p, SliderStyle style);

    juce::AudioParameterFloatTolvane* param = nullptr;
    ValueChangeListener valueListener;

    static constexpr int dragPixelsForFullRange = 250;
    static constexpr int fineDragPixelsForFullRange = 2500;

private:
    void SetRangeFrom (const juce::AudioParameterFloatTolvane& p);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
