#pragma once

#include "E2eHelpers.h"

namespace halvex::test
{
// Where the package tests' fixture (scripts/package) leaves the artefacts of this build.
inline const juce::File packageFolder (HALVEX_PACKAGE_DIR);
inline const juce::String version (HALVEX_VERSION);
inline const juce::String debName ("tolvane-halvex-delay_" + version + "_amd64.deb");
inline const juce::File deb = packageFolder.getChildFile (debName);
} // namespace halvex::test
