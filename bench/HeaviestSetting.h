#pragma once

#include <array>
#include <utility>

namespace halvex::bench
{
/** The costliest setting, as normalised values by parameter ID: full-depth, full-speed
    equaliser sweep with a +15 dB boost, chorus, compressor and 90 % feedback. */
constexpr std::array<std::pair<const char*, float>, 16> heaviestSetting { {
    { "input", 0.68f },    { "stereo", 0.7f },   { "mix", 0.5f },      { "feedback", 0.9f },
    { "time_a", 0.2f },    { "time_b", 0.1333f }, { "mode", 0.2f },    { "units", 0.0f },
    { "hp_freq", 0.3f },   { "lp_freq", 0.7f },  { "eq_boost", 1.0f }, { "eq_freq", 0.5f },
    { "lfo_amnt", 1.0f },  { "lfo_sped", 1.0f }, { "chorus", 1.0f },   { "comp", 0.8f },
} };
} // namespace halvex::bench
