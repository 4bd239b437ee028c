#pragma once

#include "AppTempo.h"
#include "TapTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The app's strip above the plug-in's window: the tempo in use and where it comes from, the
    app's own tempo (typed or tapped, with the "T" key too) and metre, kept with the app's
    settings, and the factory programs as a host's program menu offers them.
*/
class TempoStrip final : public juce::Component,
                         public juce::KeyListener,
                         private juce::Timer
{
public:
    static constexpr int height = 64;

    TempoStrip (AppTempo& tempoToUse, juce::PropertySet& settingsToUse);
    ~TempoStrip() override;

    /** The plug-in whose programs the strip offers; null while there is none. */
    void SetProcessor (juce::AudioProcessor* processorToUse);

    void Tap();

    void paint (juce::Graphics& g) override;
    void resized() override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

private:
    void timerCallback() override;
    void ShowReading();
    void TakeTypedTempo();
    void SetOwnTempo (double bpm);
    void TakeMetre();
    void SelectProgram();

    AppTempo& tempo;
    juce::PropertySet& settings;
    juce::AudioProcessor* processor = nullptr;
    TapTempo taps;

    juce::Label inUse, ownTempoLabel, ownTempo, programLabel;
    juce::TextButton tapButton { "Tap" };
    juce::ComboBox metre, programs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoStrip)
};
