#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace halvex::lv2
{

/** The values the plug-in's window wrote to its host's control ports lately. A host hands them
    back to the plug-in with a delay, one after another; a value that comes back while the knob
    has moved on must not drag the knob back. Written on the window's thread, read on the audio
    thread; lock-free.
*/
class PortEchoes
{
public:
    explicit PortEchoes (int numParameters) : slots ((size_t) numParameters) {}

    void NoteWrite (int parameter, float value) noexcept
    {
        auto& s = slots[(size_t) parameter];
        const auto next = s.next.fetch_add (1, std::memory_order_relaxed) % s.values.size();
        s.values[next].store (Pack (value, juce::Time::getMillisecondCounter()), std::memory_order_release);
    }

    /** Whether `value` is one the window wrote for this parameter in the last two seconds. */
    bool IsEcho (int parameter, float value) const noexcept
    {
        const auto now = juce::Time::getMillisecondCounter();
        for (const auto& entry : slots[(size_t) parameter].values)
        {
            const auto packed = entry.load (std::memory_order_acquire);
            if (packed != 0 && BitsOf (value) == (uint32_t) packed && now - (uint32_t) (packed >> 32) < 2000)
                return true;
        }
        return false;
    }

private:
    static uint32_t BitsOf (float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    static uint64_t Pack (float value, uint32_t milliseconds) noexcept
    {
        return ((uint64_t) (milliseconds | 1u) << 32) | BitsOf (value);
    }

    struct Slot
    {
        std::array<std::atomic<uint64_t>, 4> values {};
        std::atomic<uint32_t> next { 0 };
    };

    std::vector<Slot> slots;
};

} // namespace halvex::lv2
