#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace halvex::cli
{

/** Runs one command line (the arguments after the program name) and returns the exit
    status: 0 done, 1 failed, 2 the command line is wrong. Every failure is one line on `err`.
*/
int Run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);

} // namespace halvex::cli
