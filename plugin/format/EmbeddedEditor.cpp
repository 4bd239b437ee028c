// JUCE's Linux message loop needs the X11 declarations of its window system here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EmbeddedEditor.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

namespace halvex::format
{

/** A component of our own around the editor: it is what goes into the host's window, so that
    the editor keeps its own bounds and scale. */
struct EmbeddedEditor::Window final : public juce::Component
{
    explicit Window (juce::AudioProcessor& processorIn)
        : processor (processorIn),
          editor (processor.createEditorIfNeeded())
    {
        jassert (editor != nullptr);
        setOpaque (true);
        addAndMakeVisible (*editor);
        FitEditor();
    }

    ~Window() override
    {
        removeFromDesktop();
        editor.reset(); // it tells the processor itself
    }

    void FitEditor()
    {
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Ours before the message loop and the host's thread: the editor goes first, the loop last.
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> eventLoop;
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& processor)
    : window (std::make_unique<Window> (processor))
{
}

EmbeddedEditor::~EmbeddedEditor()
{
    window.reset();
}

bool EmbeddedEditor::AttachTo (void* parentWindow)
{
    if (parentWindow == nullptr)
        return false;

    window->setVisible (false);
    window->removeFromDesktop();
    window->addToDesktop (0, parentWindow);
    window->setVisible (true);
    return window->getPeer() != nullptr;
}

void EmbeddedEditor::Detach()
{
    window->setVisible (false);
    window->removeFromDesktop();
}

void* EmbeddedEditor::NativeWindow() const { return window->isOnDesktop() ? window->getWindowHandle() : nullptr; }
int EmbeddedEditor::Width() const          { return window->getWidth(); }
int EmbeddedEditor::Height() const         { return window->getHeight(); }
void EmbeddedEditor::SetVisible (bool shouldBeVisible) { window->setVisible (shouldBeVisible); }

void EmbeddedEditor::SetScale (float scale)
{
    window->editor->setScaleFactor (scale);
    window->FitEditor();
}

void EmbeddedEditor::DispatchMessages()
{
    window->eventLoop->processPendingEvents();
}

juce::AudioProcessorEditor* EmbeddedEditor::Editor() const { return window->editor.get(); }

} // namespace halvex::format
