#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace halvex::format
{

/** The processor's editor inside a window of the host's, on the host's user-interface thread.
    While one is open, that thread is JUCE's message thread, and JUCE's messages (the editor's
    timer, repaints, mouse and keyboard) are dispatched whenever the host gives the editor time
    (`DispatchMessages`: an idle call, a timer, a file descriptor that became ready).
*/
class EmbeddedEditor
{
public:
    explicit EmbeddedEditor (juce::AudioProcessor& processor);
    ~EmbeddedEditor();

    /** Shows the editor inside the host's native window (on X11 its window ID). */
    bool AttachTo (void* parentWindow);
    void Detach();

    /** Our own native window inside the host's; null while detached. */
    void* NativeWindow() const;

    int Width() const;
    int Height() const;
    void SetVisible (bool shouldBeVisible);
    void SetScale (float scale);

    void DispatchMessages();

    juce::AudioProcessorEditor* Editor() const;

private:
    struct Window;
    std::unique_ptr<Window> window;
};

} // namespace halvex::format
