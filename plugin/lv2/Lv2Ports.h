#pragma once

#include <cstdint>

namespace halvex::lv2
{

/** The plug-in's ports by index. Hosts keep indices and symbols in their sessions: never
    renumber, only add at the end. The first nine are those of the plug-in's first LV2 release.
*/
struct PortLayout
{
    static constexpr uint32_t audioIn1 = 0, audioIn2 = 1, audioOut1 = 2, audioOut2 = 3;
    static constexpr uint32_t events = 4, notifications = 5; // atom sequences in and out
    static constexpr uint32_t latency = 6, freeWheeling = 7, enabled = 8;
    static constexpr uint32_t firstParameter = 9;

    uint32_t numParameters;

    uint32_t Parameter (int index) const noexcept { return firstParameter + (uint32_t) index; }
    bool IsParameter (uint32_t port) const noexcept { return port >= firstParameter && port < firstParameter + numParameters; }

    /** The host's transport as designated control ports, for hosts that send no positions. */
    uint32_t BeatsPerMinute() const noexcept { return firstParameter + numParameters; }
    uint32_t BeatsPerBar() const noexcept { return BeatsPerMinute() + 1; }

    uint32_t NumPorts() const noexcept { return BeatsPerBar() + 1; }
};

} // namespace halvex::lv2
