#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace halvex::bench
{
/** What the two profile drivers are told to run:

        [--block N] SETTING BLOCKS [ID=VALUE | ID=A/B ...]

    SETTING is a factory program number or "heaviest". ID=VALUE sets a knob once, after the
    setting; ID=A/B sets it before every measured block, A and B in turn, as a host's automation
    does, so that it never rests. Values are normalised. */
struct ProfileArguments
{
    juce::String setting;
    int blocks = 0;
    int blockSize = 512;
    std::vector<std::pair<juce::String, float>> knobs;
    juce::String automatedId;
    float automatedValues[2] {};

    /** The automated knob's value for the measured block `block`. */
    float AutomatedValue (int block) const noexcept { return automatedValues[block % 2]; }
};

inline std::optional<ProfileArguments> ParseProfileArguments (const juce::StringArray& words)
{
    ProfileArguments parsed;
    juce::StringArray rest (words);
    if (rest.size() >= 2 && rest[0] == "--block")
    {
        parsed.blockSize = rest[1].getIntValue();
        rest.removeRange (0, 2);
    }
    if (rest.size() < 2 || parsed.blockSize < 1)
        return std::nullopt;

    parsed.setting = rest[0];
    parsed.blocks = rest[1].getIntValue();
    for (int i = 2; i < rest.size(); ++i)
    {
        const auto id = rest[i].upToFirstOccurrenceOf ("=", false, false);
        const auto value = rest[i].fromFirstOccurrenceOf ("=", false, false);
        if (value.contains ("/"))
        {
            parsed.automatedId = id;
            parsed.automatedValues[0] = value.upToFirstOccurrenceOf ("/", false, false).getFloatValue();
            parsed.automatedValues[1] = value.fromFirstOccurrenceOf ("/", false, false).getFloatValue();
        }
        else
        {
            parsed.knobs.emplace_back (id, value.getFloatValue());
        }
    }
    return parsed;
}

inline const char* profileUsage = "[--block N] PROGRAM|heaviest BLOCKS [ID=VALUE | ID=A/B ...]";
} // namespace halvex::bench
