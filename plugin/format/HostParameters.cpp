/*
 * Maps each processor parameter to the value a host sees: a knob's normalised value unchanged, a
 * choice's whole-number position.
 */
#include "HostParameters.h"

#include <cmath>

namespace halvex::format
{

float HostParameter::Maximum() const noexcept
{
    // Four steps give positions 0 to 3.
    return IsChoice() ? (float) (parameter->numSteps - 1) : 1.0f;
}

float HostParameter::ToHost (float normalised) const noexcept
{
    return IsChoice() ? (float) parameter->ChoiceIndexOf (normalised) : normalised;
}

float HostParameter::ToNormalised (float hostValue) const noexcept
{
    jassert (std::isfinite (hostValue));
    const auto clamped = juce::jlimit (Minimum(), Maximum(), hostValue);

    if (! IsChoice())
        return clamped;

    // Four steps and a host value of 2.4: clamped to 2.4, rounded to 2, divided by 3 gives 0.667.
    return std::round (clamped) / Maximum();
}

std::vector<HostParameter> HostParametersOf (juce::AudioProcessor& processor)
{
    std::vector<HostParameter> result;

    for (auto* p : processor.getParameters())
    {
        // Every parameter is expected to be of this type.
        auto* parameter = dynamic_cast<juce::AudioParameterFloatTolvane*> (p);
        jassert (parameter != nullptr);

        HostParameter host;
        host.parameter = parameter;
        host.index = p->getParameterIndex();

        // Names are taken up to the smaller of the name count and the step count.
        if (host.IsChoice())
            for (int position = 0; position < (int) parameter->choiceNames.size() && position < parameter->numSteps; ++position)
                host.choices.push_back ({ position, juce::String (parameter->choiceNames[(size_t) position]) });

        result.push_back (std::move (host));
    }

    return result;
}

} // namespace halvex::format
