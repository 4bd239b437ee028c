#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace halvex::host
{
/** JUCE's LV2 hosting loads every bundle under ~/.lv2 before the one it is asked for, and
    lilv keeps the first copy of a plug-in it meets: an installed copy would stand in for the
    bundle given. While the format starts up, HOME points at an empty folder.
*/
class ScopedEmptyHome final
{
public:
    ScopedEmptyHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = juce::String::fromUTF8 (home);

        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedEmptyHome()
    {
        if (previous.has_value())
            ::setenv ("HOME", previous->toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

private:
    std::optional<juce::String> previous;
    juce::File folder = juce::File::createTempFile ("halvex-home");

    JUCE_DECLARE_NON_COPYABLE (ScopedEmptyHome)
};
} // namespace halvex::host
