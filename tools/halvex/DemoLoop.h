#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvex::cli
{

/** A few bars of synthesised drums (kick, snare, hi-hat) with a plucked tone on the
    off-beats, so that echoes have something to repeat. The same arguments give the same
    samples, bit for bit.
*/
juce::AudioBuffer<float> MakeDemoLoop (double sampleRate, double bpm, int beatsPerBar, int numChannels, int numBars = 4);

} // namespace halvex::cli
