/*
 * Names the VST3 and LV2 bundles this build made, from paths fixed at compile time, so that
 * parameterised tests run once for each format, take the format as their name, and load a fresh
 * hosted instance from either.
 */
#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <ostream>

namespace halvex::test
{

/** One of the bundles this build produced. */
struct Bundle
{
    const char* format;
    const char* path;

    juce::File File() const { return juce::File (juce::String::fromUTF8 (path)); }
    // Only the exact text "VST3" counts; every other format reads as not VST3.
    bool IsVst3() const { return juce::String (format) == "VST3"; }
};

inline const Bundle vst3Bundle { "VST3", HALVEX_VST3_BUNDLE };
inline const Bundle lv2Bundle { "LV2", HALVEX_LV2_BUNDLE };

inline std::ostream& operator<< (std::ostream& out, const Bundle& bundle) { return out << bundle.format; }

/** Names parameterised tests after the format. */
inline std::string NameOfFormat (const ::testing::TestParamInfo<Bundle>& test)
{
    return test.param.format;
}

// Each call builds a new instance, so tests share no state through it.
inline std::unique_ptr<host::HostedPlugin> Load (const Bundle& bundle, host::PlaybackSettings settings = {})
{
    return std::make_unique<host::HostedPlugin> (bundle.File(), settings);
}

} // namespace halvex::test
