#pragma once

#include "../e2e/E2eHelpers.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

namespace halvex::test
{

/** An X display of the test's own (Xvfb), clear of ":0.0", where JUCE looks when DISPLAY is
    unset (as in the tests that run beside this one); stopped by its PID when this goes. */
class VirtualDisplay
{
public:
    VirtualDisplay (const juce::File& log, const char* screenSize);

    /** ":N", or empty when no Xvfb started. */
    const std::string& Name() const noexcept { return name; }

    /** A program run to its end on this display. */
    RunResult Run (const std::vector<std::string>& arguments) const;

    /** What X window `window` (an id) shows, read back through `scratch`. */
    juce::Image Screenshot (const std::string& window, const ScratchFolder& scratch) const;

private:
    void Start (int number, const juce::File& log, const char* screenSize);

    std::unique_ptr<BackgroundProgram> xvfb;
    std::string name;
};

/** The window as the plug-in draws it with these settings (attributes of its settings
    document), rendered headless by halvex-snapshot. */
juce::Image Snapshot (const juce::String& settings, const ScratchFolder& scratch);

} // namespace halvex::test
