#pragma once

#include <string>
#include <vector>

namespace halvex::bench
{
/** A row of our benchmarks: a factory program (or, with `program` -1, the heaviest setting), and
    optionally a knob moved before every block to its two values in turn: by the editor in the
    bare processor's bench, by the host through a bundle. */
struct BenchRow
{
    std::string name;
    int program;
    const char* movedId = nullptr;
    float movedValues[2] {};
    bool silent = false; // the timed blocks silent, after the echoes of a warm-up
};

/** "Default" with a knob moved at every block, to values that differ at every block, so that
    every block brings a real change: the low-pass then glides for good, with a control update
    before every frame. */
inline std::vector<BenchRow> DefaultWithAKnobMoved()
{
    return { { "Default, low-pass moved every block", 0, "lp_freq", { 0.5f, 0.6f } },
             { "Default, dry/wet moved every block", 0, "mix", { 0.3f, 0.35f } } };
}
/** Silent input once the echoes of a noisy warm-up have ended, as on a muted send. */
inline std::vector<BenchRow> SilentAfterTheTail()
{
    return { { "Default, silent input after the tail", 0, nullptr, {}, true },
             { "Heaviest setting, silent input after the tail", -1, nullptr, {}, true } };
}
} // namespace halvex::bench
