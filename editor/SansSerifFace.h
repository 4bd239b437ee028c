#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The window is drawn in "Helvetica Neue". Where that face is missing (every Linux machine)
    JUCE finds no typeface for it and quietly draws in whatever else it has, so the window
    would look different on every machine. Ask for the nearest face with Helvetica's metrics
    instead, the way the platform's own font matching would.
*/
namespace SansSerifFace
{
    inline constexpr const char* wanted = "Helvetica Neue";

    using IsInstalledFunction = std::function<bool (const juce::String& family)>;

    /** True when the font system can make a typeface of this family. */
    bool IsInstalled (const juce::String& family);

    /** `wanted` where installed, else the closest installed stand-in with the same metrics,
        else an empty name, which leaves the platform's default face in charge.
    */
    juce::String Choose (const IsInstalledFunction& isInstalled = IsInstalled);
} // namespace SansSerifFace
