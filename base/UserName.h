#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** The logged-in user's full name as the operating system reports it, or empty. */
String GetFullUserName();

} // namespace juce
