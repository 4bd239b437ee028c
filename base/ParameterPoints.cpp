#include "AudioProcessorTolvane.h"

#include <limits>

namespace juce
{

// A host's points inside a block are heard from their own frames. Played in parts, one
// processBlock call each, every point would cost a block's fixed work and the parameter's
// listeners; here the frame loop ends a run at each point's frame instead and sets the value
// there, which raises the control update itself.

bool AudioProcessorTolvane::AddParameterPoint (AudioProcessorParameter& parameter, int frame, float value) noexcept
{
    const int index = parameter.getParameterIndex();
    const bool ours = isPositiveAndBelow (index, getParameters().size()) && getParameters().getUnchecked (index) == &parameter;
    const bool inOrder = frame >= 0 && (parameterPoints.empty() || frame >= parameterPoints.back().frame);
    if (! ours || ! inOrder || parameterPoints.size() == parameterPoints.capacity() || oversamplingFactor != 1)
        return false;

    parameterPoints.push_back ({ &parameter, frame, value });
    return true;
}

void AudioProcessorTolvane::DropParameterPoints() noexcept
{
    parameterPoints.clear();
    nextParameterPoint = 0;
    pointKnownToChange = noPoint;
}

// The points due by `frame` set, as JUCE's VST3 client sets a value but for the listeners:
// `changedKnobs` when one changed a value, which the frame loop's own update before the frame
// takes (their changes raise no request, which would cost an atomic exchange each). Returns the
// frame of the next point that will change something: the points before it would change nothing,
// as nothing else is set before them.
int AudioProcessorTolvane::ApplyParameterPointsUpTo (int frame, bool& changedKnobs) noexcept
{
    // The point the last call stopped at is known to change something: nothing is set before it.
    const auto changesNothing = [this] (size_t index)
    {
        const auto& point = parameterPoints[index];
        return index != pointKnownToChange && approximatelyEqual (point.parameter->getValue(), point.value);
    };

    changedKnobs = false;
    const auto due = [this, frame] { return nextParameterPoint < parameterPoints.size() && parameterPoints[nextParameterPoint].frame <= frame; };
    if (due())
    {
        pointsSetBy.store (std::this_thread::get_id(), std::memory_order_relaxed);
        for (; due(); ++nextParameterPoint)
        {
            if (changesNothing (nextParameterPoint))
                continue;
            const auto& point = parameterPoints[nextParameterPoint];
            point.parameter->setValue (point.value);
            editorRefreshPending.store (true, std::memory_order_relaxed);
            changedKnobs = true;
        }
        pointsSetBy.store (std::thread::id(), std::memory_order_relaxed);
    }

    while (nextParameterPoint < parameterPoints.size() && changesNothing (nextParameterPoint))
        ++nextParameterPoint;
    pointKnownToChange = nextParameterPoint;

    return nextParameterPoint < parameterPoints.size() ? parameterPoints[nextParameterPoint].frame : std::numeric_limits<int>::max();
}

// Points past the block's end (none from JUCE's client, which keeps them inside) are set after
// it, and heard from the next block's first frame.
void AudioProcessorTolvane::FinishParameterPoints() noexcept
{
    bool changedKnobs = false;
    if (nextParameterPoint < parameterPoints.size())
        ApplyParameterPointsUpTo (std::numeric_limits<int>::max(), changedKnobs);
    if (changedKnobs)
        controlUpdatePending.store (true, std::memory_order_release);
    DropParameterPoints();
}

// A block the host's bypass passes by still moves the knobs.
void AudioProcessorTolvane::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    if (! parameterPoints.empty())
    {
        const ScopedAudioThread playing;
        FinishParameterPoints();
    }
    AudioProcessor::processBlockBypassed (buffer, midi);
}

VST3ClientExtensions* AudioProcessorTolvane::getVST3ClientExtensions()
{
    return &vst3Extensions;
}

// All of the block's points or none: those declined, JUCE's client plays in parts.
bool AudioProcessorTolvane::Vst3Extensions::takeParameterPoints (Span<const VST3ClientExtensions::ParameterPoint> points)
{
    owner.DropParameterPoints();
    for (const auto& point : points)
    {
        if (point.parameter == nullptr || ! owner.AddParameterPoint (*point.parameter, point.offset, point.value))
        {
            owner.DropParameterPoints();
            return false;
        }
    }
    return true;
}

} // namespace juce
