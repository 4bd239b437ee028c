/*
 * Builds and runs the standalone window: a Content component stacks the tempo strip, a muted-input
 * notice and the plug-in's editor, and the window owns JUCE's plug-in holder. Rebuild makes a
 * fresh Content for the current plug-in, registers its strip as the window's key listener and
 * hands the processor the app's play head, while ClearContent removes the key listener and drops
 * the content. Teardown stops playback and clears the content before the plug-in or holder goes,
 * because Content and its editor refer to both.
 */
#include "AppWindow.h"

//==============================================================================
/** The strip, the muted-input notice and the plug-in's editor, one above the other. */
class AppWindow::Content final : public juce::Component,
                                 private juce::Value::Listener
{
public:
    Content (juce::StandalonePluginHolder& holderToUse, AppTempo& tempo, juce::PropertySet& settings)
        : holder (holderToUse), strip (tempo, settings)
    {
        // The holder must already hold a plug-in here.
        auto& processor = *holder.processor;
        strip.SetProcessor (&processor);
        addAndMakeVisible (strip);

        notice.setText ("Audio input is muted to avoid feedback loop", juce::dontSendNotification);
        notice.setColour (juce::Label::backgroundColourId, juce::Colours::darkgoldenrod);
        addChildComponent (notice);
        settingsButton.onClick = [this] { holder.showAudioSettingsDialog(); };
        addChildComponent (settingsButton);

        // The editor may be null; each use below checks for that.
        editor.reset (processor.createEditorIfNeeded());
        addAndMakeVisible (editor.get());

        inputMuted.referTo (holder.getMuteInputValue());
        inputMuted.addListener (this);
        // Called once by hand so the notice's visibility and the component's size match the
        // current mute state from the start.
        valueChanged (inputMuted);
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            // The processor is told before the editor it created is destroyed.
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    TempoStrip& Strip() noexcept { return strip; }

    void resized() override
    {
        auto area = getLocalBounds();
        strip.setBounds (area.removeFromTop (TempoStrip::height));

        if (notice.isVisible())
        {
            auto bar = area.removeFromTop (noticeHeight);
            settingsButton.setBounds (bar.removeFromRight (80).reduced (4));
            notice.setBounds (bar);
        }

        if (editor != nullptr)
            editor->setTopLeftPosition (area.getTopLeft());
    }

    void FitToEditor()
    {
        const auto editorHeight = editor != nullptr ? editor->getHeight() : 0;
        // Without an editor the content falls back to 464 pixels wide and only the strip and
        // notice tall.
        const auto editorWidth = editor != nullptr ? editor->getWidth() : 464;
        setSize (editorWidth, TempoStrip::height + (notice.isVisible() ? noticeHeight : 0) + editorHeight);
    }

private:
    static constexpr int noticeHeight = 30;

    void valueChanged (juce::Value&) override
    {
        // The notice shows only when the input is muted and the plug-in has a potential feedback
        // loop; muted with no loop, it stays hidden.
        const bool show = holder.getProcessorHasPotentialFeedbackLoop() && (bool) inputMuted.getValue();
        notice.setVisible (show);
        settingsButton.setVisible (show);
        FitToEditor();
        // Lays the children out even when the size set above did not change.
        resized();
    }

    juce::StandalonePluginHolder& holder;
    TempoStrip strip;
    juce::Label notice;
    juce::TextButton settingsButton { "Settings..." };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
};

//==============================================================================
AppWindow::AppWindow (const juce::String& title, std::unique_ptr<juce::StandalonePluginHolder> holderToUse, AppTempo& tempoToUse,
                      juce::PropertySet& settingsToUse)
    : DocumentWindow (title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      holder (std::move (holderToUse)),
      tempo (tempoToUse),
      settings (settingsToUse)
{
    // The options button is a direct child of the window, not of the content, so it survives
    // Rebuild; resized places it in the title bar.
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { ShowOptions(); };

    Rebuild();
    centreWithSize (getWidth(), getHeight());
}

AppWindow::~AppWindow()
{
    // Playback stops and the content goes before the holder, since the content and its editor
    // refer to the holder's processor.
    holder->stopPlaying();
    ClearContent();
    holder = nullptr;
}

void AppWindow::ClearContent()
{
    if (auto* content = dynamic_cast<Content*> (getContentComponent()))
        removeKeyListener (&content->Strip());

    clearContentComponent();
}

void PlayAtTheAppsTempo (juce::StandalonePluginHolder& holder, AppTempo& tempo)
{
    holder.stopPlaying();
    holder.processor->setPlayHead (&tempo);
    holder.startPlaying();
}

void AppWindow::Rebuild()
{
    auto content = std::make_unique<Content> (*holder, tempo, settings);
    content->FitToEditor();
    // Registered on the window so the T key taps from anywhere in it; the strip returns false for
    // other keys so they pass on.
    addKeyListener (&content->Strip());
    // The true flag resizes the window to fit the new content.
    setContentOwned (content.release(), true);
    PlayAtTheAppsTempo (*holder, tempo);
}

void AppWindow::closeButtonPressed()
{
    holder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void AppWindow::resized()
{
    DocumentWindow::resized();
    // Sits at the left of the title bar, 8 pixels in, 6 down and 60 wide, a little shorter than
    // the bar.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void AppWindow::ShowOptions()
{
    juce::PopupMenu menu;
    menu.addItem ("Audio/MIDI Settings...", [this] { holder->showAudioSettingsDialog(); });
    menu.addSeparator();
    menu.addItem ("Save current state...", [this] { holder->askUserToSaveState(); });
    menu.addItem ("Load a saved state...", [this] { holder->askUserToLoadState(); });
    menu.addSeparator();
    menu.addItem ("Reset to default state", [this] { ResetToDefaultState(); });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton));
}

// As JUCE's own window does it: a new plug-in with nothing restored.
void AppWindow::ResetToDefaultState()
{
    // The order matters: stop, remove the editor while its plug-in exists, delete the plug-in,
    // erase the saved state so createPlugin restores nothing, then rebuild, which restarts
    // playback with the app's play head.
    holder->stopPlaying();
    ClearContent();
    holder->deletePlugin();
    settings.removeValue ("filterState");
    holder->createPlugin();
    Rebuild();
}
