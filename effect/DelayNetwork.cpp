#include "HalvexDelayAudioProcessor.h"

using juce::StereoFrame;

// One frame, in the order the signal takes: timing, taps, re-integration, feedback path,
// saturation, routing, feed, output.
StereoFrame HalvexDelayAudioProcessor::ProcessFrame (StereoFrame input)
{
    const double fs = blockRate;
    AdvanceDelayTiming();

    const StereoFrame taps = chorusAmount < 0.002f ? ReadTaps() : ReadChorusTaps (fs);
    const StereoFrame echoes = ProcessFeedbackPath (Reintegrate (taps), fs);

    constexpr float halfPi = 1.5707964f;
    const StereoFrame saturated = lanes::Sin (lanes::Clamp (echoes, -halfPi, halfPi));
    const StereoFrame routed = timing.crossFeed ? lanes::Swap (saturated) : saturated;

    WriteFeed (routed, input);
    return MixOutput (routed, input);
}

//==============================================================================
StereoFrame HalvexDelayAudioProcessor::ReadTaps() const noexcept
{
    return StereoFrame { delayLineA[(writeIndex - ring::Offset (timing.delayLength[0])) & ring::mask],
                         delayLineB[(writeIndex - ring::Offset (timing.delayLength[1])) & ring::mask] };
}

StereoFrame HalvexDelayAudioProcessor::ReadChorusTaps (double fs) noexcept
{
    const float depth = (float) ((double) (chorusAmount * 0.01f) * fs);
    const float rate = (float) ((44100.0 / fs) * (double) (std::pow (2.0f, 10.0f * chorusSpeed) * 0.0000018f));

    const StereoFrame offsets = (1.0f + lanes::CosSin (chorusPhaseA, chorusPhaseB)) * depth;

    chorusPhaseA = WrapOscillatorPhase (chorusPhaseA + rate);
    chorusPhaseB = WrapOscillatorPhase (chorusPhaseB + 0.973f * rate);

    return StereoFrame { InterpolatedTap (delayLineA, offsets[0], timing.delayLength[0]),
                         InterpolatedTap (delayLineB, offsets[1], timing.delayLength[1]) };
}

// Cubic through four points two frames apart, read just beyond y1 toward y0 (t in (−0.2, 0]).
float HalvexDelayAudioProcessor::InterpolatedTap (const float* line, float offset, float length) const noexcept
{
    const float whole = std::floor (offset);
    const juce::uint32 base = writeIndex - (ring::Offset (whole) + ring::Offset (length));
    const float t = -0.2f * (offset - whole);

    const float y0 = line[(base - 3) & ring::mask];
    const float y1 = line[(base - 1) & ring::mask];
    const float y2 = line[(base + 1) & ring::mask];
    const float y3 = line[(base + 3) & ring::mask];

    const float a0 = y3 - y2 - y0 + y1;
    const float a1 = y0 - y1 - a0;
    const float a2 = y2 - y0;
    const float t2 = t * t;
    return a2 * t + (a0 * t * t2 + a1 * t2) + y1;
}

// The lines hold differences; summing them with a slight leak gives back the (inverted) signal
// and lets any offset die away.
StereoFrame HalvexDelayAudioProcessor::Reintegrate (StereoFrame taps) noexcept
{
    const StereoFrame sum = integratorState + taps;
    integratorState = sum * leakCoefficient;
    return lanes::Clamp (sum, -20.0f, 20.0f);
}

void HalvexDelayAudioProcessor::WriteFeed (StereoFrame routed, StereoFrame input) noexcept
{
    const StereoFrame feed = timing.feedbackPolarity * (feedbackGain * routed) + inputGain * input;
    const StereoFrame difference = previousFeed - feed;

    delayLineA[writeIndex] = difference[0];
    delayLineB[writeIndex] = difference[1];
    previousFeed = feed;
    writeIndex = (writeIndex + 1) & ring::mask;
}

// Mid/side width on the echoes, then an equal-power blend with the dry input.
StereoFrame HalvexDelayAudioProcessor::MixOutput (StereoFrame routed, StereoFrame input) const noexcept
{
    const float mid = routed[0] + routed[1];
    const float side = (routed[0] - routed[1]) * stereoWidth;
    const StereoFrame wet { 0.5f * (mid + side), 0.5f * (mid - side) };
    return wetGain * wet + dryGain * input;
}
