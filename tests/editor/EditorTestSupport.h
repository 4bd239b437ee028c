#pragma once

#include "../../editor/HalvexDelayAudioProcessorEditor.h"
#include "../HostView.h"
#include "../TestHelpers.h"

#include <vector>

namespace halvex::test
{

/** A processor with its window open, the window's timer driven by hand. */
struct OpenEditor
{
    OpenEditor() : editor (std::make_unique<HalvexDelayAudioProcessorEditor> (processor)) {}

    void Tick() { editor->timerCallback(); }
    ParameterSlider& Knob (int i) { return editor->sliders[(size_t) i]; }
    juce::AudioParameterFloatTolvane& ParameterOf (int i) { return *Knob (i).param; }

    /** Selects a factory program the way a host with a running engine does. */
    void SelectProgram (int index)
    {
        ProcessSilence (processor);
        processor.setCurrentProgram (index);
    }

    HalvexDelayAudioProcessor processor;
    std::unique_ptr<HalvexDelayAudioProcessorEditor> editor;
};

/** The automation path of a host: the value is set, then the listeners are told, on the thread
    that plays the audio (as the calling thread is taken for here). */
inline void Automate (juce::AudioProcessorParameter& p, float value)
{
    const juce::AudioProcessorTolvane::ScopedAudioThread hostsAudioThread;
    AsHostSees (p).setValue (value);
    p.sendValueChangedMessageToListeners (value);
}

/** Mouse events as a window would deliver them to a knob, with the keys held. */
class MouseOnKnob
{
public:
    explicit MouseOnKnob (juce::Component& knobToUse) : knob (knobToUse) {}

    void Press (juce::ModifierKeys keys = {}, int clicks = 1)
    {
        juce::ModifierKeys::currentModifiers = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        downTime = juce::Time::getCurrentTime();
        knob.mouseDown (EventAt (start, clicks));
    }

    /** Moves the mouse up by `pixels` from where it was pressed. */
    void DragUp (float pixels, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        knob.mouseDrag (EventAt (start.translated (0.0f, -pixels), 1));
    }

    void Release()
    {
        juce::ModifierKeys::currentModifiers = {};
        knob.mouseUp (EventAt (start, 1));
    }

    /** As a window delivers it: two clicks, then the double-click after the second release. */
    void DoubleClick()
    {
        Press();
        Release();
        Press ({}, 2);
        Release();
        knob.mouseDoubleClick (EventAt (start, 2));
    }

    /** One notch of the wheel, away from the user. */
    void WheelUp()
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.25f;
        knob.mouseWheelMove (EventAt (start, 0), wheel);
    }

private:
    juce::MouseEvent EventAt (juce::Point<float> position, int clicks) const
    {
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 juce::ModifierKeys::currentModifiers,
                 juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f,
                 &knob, &knob,
                 juce::Time::getCurrentTime(),
                 start, downTime,
                 clicks,
                 position != start };
    }

    juce::Component& knob;
    juce::Point<float> start { 50.0f, 50.0f };
    juce::Time downTime;
};

/** The read-only text box under a knob. */
inline juce::Label* ValueBoxOf (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

inline juce::Image Render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

} // namespace halvex::test
