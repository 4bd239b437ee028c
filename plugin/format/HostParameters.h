#pragma once

#include "../../base/AudioParameterFloatTolvane.h"

#include <vector>

namespace halvex::format
{

/** One of the processor's parameters as our own format layers (LV2, CLAP) show it to hosts.
    A continuous knob carries its normalised value itself, as the VST3 and the saved state do,
    so that a value moves between formats and back to the bit. A choice carries its position
    (0, 1, 2 ...), which is what a host needs to offer it as a list.
*/
struct HostParameter
{
    juce::AudioParameterFloatTolvane* parameter = nullptr;
    int index = 0;

    struct NamedPosition
    {
        int position;
        juce::String name;
    };

    bool IsChoice() const noexcept
    {
        return parameter->translation == juce::AudioParameterFloatTolvane::Choice && parameter->numSteps >= 2;
    }
    float Minimum() const noexcept { return 0.0f; }
    float Maximum() const noexcept;
    float Default() const noexcept { return ToHost (parameter->defaultValue); }

    /** The host's value of a normalised one. */
    float ToHost (float normalised) const noexcept;

    /** The normalised value of a host's value, which must be a number: clamped to the range, and
        a choice's to its nearest position. */
    float ToNormalised (float hostValue) const noexcept;

    /** The host's value of what the parameter holds now; any thread. */
    float HostValueNow() const noexcept { return ToHost (parameter->get()); }

    std::vector<NamedPosition> choices; // the named positions of a choice; empty for a knob
};

/** The processor's parameters in their order, every one of them ours. */
std::vector<HostParameter> HostParametersOf (juce::AudioProcessor& processor);

} // namespace halvex::format
