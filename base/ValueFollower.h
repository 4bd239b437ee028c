#pragma once

namespace juce
{

/** Approaches a target by at most `step` per advance, never overshooting. */
struct ValueFollower
{
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0001f;

    float Advance (float newTarget) noexcept
    {
        target = newTarget;

        if (target > current)
        {
            current += step;
            if (current > target)
                current = target;
        }
        else if (target < current)
        {
            current -= step;
            if (current < target)
                current = target;
        }

        return current;
    }
};

} // namespace juce
