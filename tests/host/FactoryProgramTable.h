#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace halvex::test
{

/** The factory programs as the product sheet lists them: what a host must end up with when its
    user picks one. Kept apart from the plug-in's own table, which these tests do not link. */
struct FactoryProgram
{
    const char* name;
    std::array<float, 16> values; // in parameter order
};

inline constexpr std::array<const char*, 16> parameterIds { "input",    "stereo",   "mix",     "feedback", "time_a",   "time_b",
                                                            "mode",     "units",    "hp_freq", "lp_freq",  "eq_boost", "eq_freq",
                                                            "lfo_amnt", "lfo_sped", "chorus",  "comp" };

/** How many positions a choice has (0 for a knob): an LV2 host holds a choice by its position. */
inline int ChoicePositionsOf (const juce::String& id)
{
    return id == "mode" ? 10 : id == "units" ? 6 : 0;
}

/** The normalised value of the position a value picks, which is what an LV2 host sees of a
    choice; a knob's value as it is. */
inline float AsAPosition (const juce::String& id, float value)
{
    const int positions = ChoicePositionsOf (id);
    return positions == 0 ? value : (float) std::lround ((float) (positions - 1) * value) / (float) (positions - 1);
}

// clang-format off
inline constexpr std::array<FactoryProgram, 15> factoryPrograms { {
    { "Default",             { 0.68f, 0.70f, 0.30f, 0.2727f, 0.2000f, 0.1333f, 0.20f, 0.0f, 0.00f, 1.00f, 0.50f, 0.50f, 0.00f, 0.50f, 0.00f, 0.0f } },
    { "Bass Echo 1",         { 0.68f, 0.70f, 0.50f, 0.3607f, 0.1960f, 0.1813f, 0.00f, 0.0f, 0.00f, 0.19f, 0.50f, 0.10f, 0.00f, 0.43f, 0.00f, 0.0f } },
    { "Bass Echo 2",         { 0.68f, 1.00f, 0.50f, 0.0920f, 0.0480f, 0.1813f, 0.00f, 0.0f, 0.00f, 0.00f, 0.67f, 0.00f, 0.00f, 0.43f, 0.00f, 0.0f } },
    { "Bright Slap-back",    { 0.43f, 1.00f, 0.30f, 0.1847f, 0.5960f, 0.0573f, 0.00f, 0.2f, 1.00f, 1.00f, 0.75f, 1.00f, 0.00f, 0.50f, 0.20f, 0.0f } },
    { "Dub Reggae 1",        { 0.75f, 0.70f, 0.20f, 0.3647f, 0.2000f, 0.3453f, 0.44f, 0.0f, 0.50f, 0.50f, 0.83f, 0.50f, 0.70f, 0.32f, 0.00f, 0.0f } },
    { "Dub Reggae 2",        { 0.68f, 0.70f, 0.25f, 0.5007f, 0.3320f, 0.1213f, 0.22f, 0.0f, 0.37f, 0.59f, 0.70f, 0.57f, 0.70f, 0.43f, 0.30f, 0.0f } },
    { "Haunted House",       { 0.68f, 0.55f, 0.75f, 0.3687f, 0.6400f, 0.8160f, 0.44f, 0.4f, 0.20f, 0.74f, 0.70f, 0.38f, 0.60f, 0.30f, 0.00f, 0.0f } },
    { "Hello Mr Spring Man", { 0.68f, 0.33f, 0.50f, 0.8607f, 0.7360f, 0.9400f, 0.44f, 0.6f, 0.10f, 0.36f, 0.54f, 0.53f, 0.66f, 0.42f, 0.51f, 0.0f } },
    { "Hihat Confuser",      { 0.68f, 0.50f, 0.30f, 0.2727f, 0.5080f, 0.8200f, 0.44f, 0.2f, 0.74f, 1.00f, 0.76f, 0.74f, 0.66f, 0.68f, 1.00f, 0.0f } },
    { "Howling Monster",     { 0.89f, 0.70f, 0.12f, 0.4047f, 0.1520f, 0.2053f, 0.11f, 0.0f, 0.24f, 0.85f, 0.92f, 0.49f, 1.00f, 0.26f, 0.66f, 0.6f } },
    { "Late At The Party",   { 0.68f, 0.33f, 0.50f, 0.5447f, 1.0000f, 0.3200f, 0.22f, 0.0f, 0.35f, 0.70f, 0.59f, 0.53f, 0.60f, 0.22f, 0.00f, 0.0f } },
    { "Retro Reverb",        { 0.64f, 0.70f, 0.48f, 0.8160f, 0.3760f, 0.6720f, 0.44f, 0.2f, 0.50f, 0.36f, 0.58f, 0.63f, 0.15f, 0.72f, 0.10f, 0.0f } },
    { "Signal Delay 1 Beat", { 0.68f, 1.00f, 1.00f, 0.0000f, 0.1960f, 0.1333f, 0.00f, 0.0f, 0.00f, 1.00f, 0.50f, 0.50f, 0.00f, 0.50f, 0.00f, 0.0f } },
    { "Spacy Modulator",     { 0.68f, 0.70f, 0.30f, 0.8200f, 0.0600f, 0.0000f, 0.44f, 0.2f, 0.20f, 0.59f, 0.58f, 1.00f, 0.80f, 1.00f, 1.00f, 0.7f } },
    { "Warm Overdrive",      { 1.00f, 1.00f, 1.00f, 0.0000f, 0.0000f, 0.0000f, 0.00f, 0.6f, 0.00f, 1.00f, 0.75f, 0.25f, 0.00f, 0.50f, 0.00f, 0.7f } },
} };
// clang-format on

} // namespace halvex::test
