#pragma once

#include "TempoStrip.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** Makes the app's transport the plug-in's play head. JUCE's player lends the plug-in a play head
    of its own for each block unless it has one, so it is handed over while nothing plays. */
void PlayAtTheAppsTempo (juce::StandalonePluginHolder& holder, AppTempo& tempo);

/** The standalone app's window: JUCE's plug-in holder plays the plug-in; above the plug-in's own
    fixed window sit the app's tempo strip and, while the input is muted, JUCE's notice of it.
    The title bar's "Options" menu is JUCE's standalone menu.
*/
class AppWindow final : public juce::DocumentWindow
{
public:
    AppWindow (const juce::String& title, std::unique_ptr<juce::StandalonePluginHolder> holder, AppTempo& tempo,
               juce::PropertySet& settings);
    ~AppWindow() override;

    juce::StandalonePluginHolder& Holder() noexcept { return *holder; }

    void closeButtonPressed() override;
    void resized() override;

private:
    class Content;

    void ShowOptions();
    void ResetToDefaultState();
    void Rebuild();
    void ClearContent();

    std::unique_ptr<juce::StandalonePluginHolder> holder;
    AppTempo& tempo;
    juce::PropertySet& settings;
    juce::TextButton optionsButton { "Options" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppWindow)
};
