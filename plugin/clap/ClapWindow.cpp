/*
 * Gives a CLAP host the plug-in's window through three static function tables (gui, timers, file
 * descriptors). Each entry finds the ClapWindow through its ClapPlugin and acts only on the main
 * thread. The constructor asks the host for a periodic timer and, where the host can watch file
 * descriptors, mirrors the set that JUCE's Linux event loop watches. Each timer tick or ready
 * descriptor then dispatches JUCE's pending messages through the editor. Only an embedded,
 * fixed-size X11 window is offered: scaling, resizing and floating are refused.
 */
#include "ClapWindow.h"

#include "ClapPlugin.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <algorithm>
#include <cstring>

namespace halvex::clap
{
namespace
{
    // The host's timer period; at 16 ms, messages get a turn about 62 times a second.
    constexpr uint32_t timerMilliseconds = 16;

    // Null off the main thread or while no window exists, so every entry that uses this does
    // nothing then.
    ClapWindow* WindowOf (const clap_plugin_t* plugin)
    {
        auto& instance = ClapPlugin::Of (plugin);
        return instance.OnMainThread() ? instance.Window() : nullptr;
    }

    // A null api is refused before strcmp ever sees it.
    bool IsOurs (const char* api, bool isFloating) { return api != nullptr && ! isFloating && std::strcmp (api, CLAP_WINDOW_API_X11) == 0; }
} // namespace

/** JUCE's event loop telling of file descriptors it starts or stops watching. */
struct ClapWindow::Watch final : public juce::LinuxEventLoopInternal::Listener
{
    // Registered for exactly the Watch's lifetime, so resetting it stops all further resyncs.
    explicit Watch (ClapWindow& windowIn) : window (windowIn) { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }
    ~Watch() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }
    // Whenever JUCE's loop starts or stops watching a descriptor, the host's registrations are
    // brought back in line.
    void fdCallbacksChanged() override { window.WatchFileDescriptors(); }
    ClapWindow& window;
};

// The lambdas fill clap_plugin_gui_t's fields in declaration order.
const clap_plugin_gui_t ClapWindow::gui {
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return IsOurs (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        // Null out-pointers are refused rather than written through.
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        // The && chain short-circuits: a wrong api or a wrong thread never reaches CreateWindow.
        return IsOurs (api, isFloating) && ClapPlugin::Of (p).OnMainThread() && ClapPlugin::Of (p).CreateWindow();
    },
    [] (const clap_plugin_t* p)
    {
        // A destroy call that arrives off the main thread is silently ignored.
        if (ClapPlugin::Of (p).OnMainThread())
            ClapPlugin::Of (p).DestroyWindow();
    },
    [] (const clap_plugin_t*, double) { return false; }, // the host's scale: JUCE follows the display's own
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        // Reports the editor's current size.
        auto* window = WindowOf (p);
        if (window == nullptr || width == nullptr || height == nullptr)
            return false;
        *width = (uint32_t) window->Width();
        *height = (uint32_t) window->Height();
        return true;
    },
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [] (const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        // Only the window's own size is accepted: a 600x400 window accepts 600x400 and refuses
        // 601x400.
        auto* window = WindowOf (p);
        return window != nullptr && (int) width == window->Width() && (int) height == window->Height();
    },
    [] (const clap_plugin_t* p, const clap_window_t* parent)
    {
        auto* window = WindowOf (p);
        // Fails when there is no window, no parent, or the parent is not a usable X11 window.
        return window != nullptr && parent != nullptr && window->SetParent (*parent);
    },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    {
        auto* window = WindowOf (p);
        return window != nullptr && window->Show (true);
    },
    [] (const clap_plugin_t* p)
    {
        auto* window = WindowOf (p);
        return window != nullptr && window->Show (false);
    },
};

const clap_plugin_timer_support_t ClapWindow::timers {
    [] (const clap_plugin_t* p, clap_id)
    {
        // The timer id is ignored; any tick dispatches messages.
        if (auto* window = WindowOf (p))
            window->DispatchMessages();
    },
};

const clap_plugin_posix_fd_support_t ClapWindow::fileDescriptors {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
    {
        // The event flags are ignored; the descriptor alone picks JUCE's callback.
        if (auto* window = WindowOf (p))
            window->FileDescriptorReady (fd);
    },
};

//==============================================================================
ClapWindow::ClapWindow (ClapPlugin& pluginIn)
    : plugin (pluginIn),
      editor (plugin.Processor())
{
    // Either extension may be absent, in which case its pointer stays null and is checked before
    // use.
    const auto* host = plugin.host;
    hostTimers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));
    hostFileDescriptors = static_cast<const clap_host_posix_fd_support_t*> (host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));

    // Without this registration, timer stays CLAP_INVALID_ID, which is what the destructor tests.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr)
        hostTimers->register_timer (host, timerMilliseconds, &timer);

    // The first resync registers whatever JUCE's loop already watches.
    if (hostFileDescriptors != nullptr && hostFileDescriptors->register_fd != nullptr)
    {
        watch = std::make_unique<Watch> (*this);
        WatchFileDescriptors();
    }
}

ClapWindow::~ClapWindow()
{
    const auto* host = plugin.host;
    // A valid timer id implies hostTimers was non-null when it was registered.
    if (timer != CLAP_INVALID_ID && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (host, timer);

    // Watch goes first, so no fdCallbacksChanged can alter watched while the loop below walks it.
    watch.reset();
    // Entries only ever get added when hostFileDescriptors is non-null.
    for (const int fd : watched)
        if (hostFileDescriptors->unregister_fd != nullptr)
            hostFileDescriptors->unregister_fd (host, fd);
}

bool ClapWindow::SetParent (const clap_window_t& window)
{
    // A non-X11 api or a zero window id cannot serve as a parent.
    if (window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;
    // The X11 window id travels as the value of the pointer.
    return editor.AttachTo (reinterpret_cast<void*> (window.x11));
}

bool ClapWindow::Show (bool shouldBeShown)
{
    // Always reports success.
    editor.SetVisible (shouldBeShown);
    return true;
}

void ClapWindow::DispatchMessages()
{
    editor.DispatchMessages();
}

void ClapWindow::FileDescriptorReady (int fd)
{
    // Runs JUCE's callback for that descriptor, then dispatches the messages it posted.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    editor.DispatchMessages();
}

// The host watches what JUCE's loop watches: new ones registered, gone ones given back.
void ClapWindow::WatchFileDescriptors()
{
    const auto* host = plugin.host;
    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();

    // Example: watched {5,7} and wanted {7,9} unregisters 5 here, registers 9 below, and ends with
    // watched {7,9}.
    for (auto it = watched.begin(); it != watched.end();)
    {
        if (std::find (wanted.begin(), wanted.end(), *it) == wanted.end())
        {
            if (hostFileDescriptors->unregister_fd != nullptr)
                hostFileDescriptors->unregister_fd (host, *it);
            // erase returns the next element, so this branch must not advance the iterator again.
            it = watched.erase (it);
        }
        else
            ++it;
    }

    // A descriptor the host refuses stays out of watched, so it is tried again on the next change.
    for (const int fd : wanted)
        if (std::find (watched.begin(), watched.end(), fd) == watched.end()
            && hostFileDescriptors->register_fd (host, fd, CLAP_POSIX_FD_READ))
            watched.push_back (fd);
}

} // namespace halvex::clap
