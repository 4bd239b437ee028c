#pragma once

namespace juce
{

/** Lane A (left) and lane B (right) of one frame, carried as one two-lane vector
    so that both lanes are computed by the same instructions.
*/
using StereoFrame = float __attribute__ ((vector_size (2 * sizeof (float))));

} // namespace juce
