#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

/** The tempo a player taps: the mean interval of the last taps; a pause of over two seconds
    starts a new count. */
class TapTempo
{
public:
    /** A tap at `seconds`; the tempo from the second tap of a count on. */
    std::optional<double> Tap (double seconds) noexcept
    {
        if (count > 0 && seconds - taps[(std::size_t) (count - 1)] > 2.0)
            count = 0;

        if (count == (int) taps.size())
        {
            std::copy (taps.begin() + 1, taps.end(), taps.begin());
            --count;
        }

        taps[(std::size_t) count++] = seconds;

        const auto span = taps[(std::size_t) (count - 1)] - taps[0];

        if (count < 2 || span <= 0.0)
            return std::nullopt;

        return 60.0 * (count - 1) / span;
    }

private:
    std::array<double, 8> taps {};
    int count = 0;
};
