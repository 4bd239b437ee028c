#include "UserName.h"

#if ! JUCE_MAC

 #include <pwd.h>
 #include <unistd.h>

namespace juce
{

// The user database's full name (the GECOS field up to its first comma), else the login name.
String GetFullUserName()
{
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];

    if (getpwuid_r (getuid(), &entry, buffer, sizeof (buffer), &found) == 0 && found != nullptr)
    {
        const auto fullName = String::fromUTF8 (found->pw_gecos != nullptr ? found->pw_gecos : "")
                                  .upToFirstOccurrenceOf (",", false, false);
        if (fullName.isNotEmpty())
            return fullName;

        if (found->pw_name != nullptr && *found->pw_name != 0)
            return String::fromUTF8 (found->pw_name);
    }

    return SystemStats::getLogonName();
}

} // namespace juce

#endif
