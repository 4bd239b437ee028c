#pragma once

#include "../format/EmbeddedEditor.h"
#include "ClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>

#include <vector>

namespace halvex::clap
{

class ClapPlugin;

/** The plug-in's fixed window inside a CLAP host's X11 window. The host's main thread runs it:
    the host's timer and, where it offers them, its watch of JUCE's file descriptors give JUCE's
    messages their turn. */
class ClapWindow final
{
public:
    explicit ClapWindow (ClapPlugin& plugin);
    ~ClapWindow();

    bool SetParent (const clap_window_t& window);
    bool Show (bool shouldBeShown);
    int Width() const { return editor.Width(); }
    int Height() const { return editor.Height(); }

    void DispatchMessages();
    void FileDescriptorReady (int fd);

    static const clap_plugin_gui_t gui;
    static const clap_plugin_timer_support_t timers;
    static const clap_plugin_posix_fd_support_t fileDescriptors;

private:
    struct Watch;
    void WatchFileDescriptors();

    ClapPlugin& plugin;
    format::EmbeddedEditor editor;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFileDescriptors = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    std::vector<int> watched;
    std::unique_ptr<Watch> watch;
};

} // namespace halvex::clap
