// A host's automation points inside a block, taken by the frame loop (as JUCE's VST3 client hands
// them over): each is heard from its own frame, exactly as if the host had cut its block there and
// set the value before the part, as JUCE's client does when it plays a block in parts. Points the
// loop cannot play at their frames are declined, all of a block's together.
#include "BareEffect.h"

#include "../base/AudioParameterFloatTolvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace
{
using Point = juce::VST3ClientExtensions::ParameterPoint;

/** Two knobs that scale the frames, read at each update, as an effect reads its knobs. */
class GainEffect final : public halvex::test::BareEffect
{
public:
    GainEffect()
    {
        left = Knob ("left");
        right = Knob ("right");
        setPlayConfigDetails (2, 2, 48000.0, 512);
        prepareToPlay (48000.0, 512);
    }

    void UpdateControls() override
    {
        gains = juce::StereoFrame { left->get(), right->get() };
        updatesBeforeFrame.push_back (framesSeen);
    }

    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override
    {
        ++framesSeen;
        return input * gains;
    }

    juce::AudioParameterFloatTolvane* Knob (const char* id)
    {
        auto* knob = new juce::AudioParameterFloatTolvane (id, id, 0.0f, 1.0f, 0.5f, juce::AudioParameterFloatTolvane::Linear, "");
        knob->ReportChangesTo (*this);
        addParameter (knob);
        return knob;
    }

    juce::AudioParameterFloatTolvane* left = nullptr;
    juce::AudioParameterFloatTolvane* right = nullptr;
    juce::StereoFrame gains {};
    std::vector<int> updatesBeforeFrame;
    int framesSeen = 0;
};

/** Counts what the parameters tell their listeners. */
struct ListenerCount final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++calls; }
    void parameterGestureChanged (int, bool) override {}
    int calls = 0;
};

struct Played
{
    std::vector<float> left, right;
    std::vector<int> updatesBeforeFrame;
};

juce::AudioBuffer<float> Ones (int numFrames)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, numFrames);
    return buffer;
}

void Keep (Played& played, const juce::AudioBuffer<float>& buffer)
{
    played.left.insert (played.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    played.right.insert (played.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
}

/** A block of `numFrames` after one without points, the points handed over before it. */
Played WithPoints (GainEffect& effect, int numFrames, const std::vector<Point>& points, bool& taken)
{
    juce::MidiBuffer midi;
    auto buffer = Ones (numFrames);
    effect.processBlock (buffer, midi);

    Played played;
    effect.updatesBeforeFrame.clear();
    taken = effect.getVST3ClientExtensions()->takeParameterPoints (points);
    buffer = Ones (numFrames);
    effect.processBlock (buffer, midi);
    Keep (played, buffer);
    played.updatesBeforeFrame = effect.updatesBeforeFrame;
    return played;
}

/** The same block as the host would cut it at the points' frames, each value set before its part
    as JUCE's client sets it (when it changes the value, and telling the listeners). */
Played CutAtThePoints (GainEffect& effect, int numFrames, const std::vector<Point>& points)
{
    juce::MidiBuffer midi;
    auto buffer = Ones (numFrames);
    effect.processBlock (buffer, midi);

    Played played;
    effect.updatesBeforeFrame.clear();
    const juce::AudioProcessorTolvane::ScopedAudioThread playing;
    auto point = points.begin();
    for (int start = 0; start < numFrames;)
    {
        for (; point != points.end() && point->offset <= start; ++point)
            if (! juce::approximatelyEqual (point->parameter->getValue(), point->value))
                point->parameter->setValueNotifyingHost (point->value);
        const int end = point != points.end() ? std::min (point->offset, numFrames) : numFrames;
        buffer = Ones (end - start);
        effect.processBlock (buffer, midi);
        Keep (played, buffer);
        start = end;
    }
    played.updatesBeforeFrame = effect.updatesBeforeFrame;
    return played;
}

struct Row
{
    const char* name;
    int numFrames;
    std::vector<std::tuple<bool, int, float>> points; // left knob?, frame, value
};

TEST (ParameterPointsTest, EachIsHeardFromItsFrameAsInABlockCutThere)
{
    const Row rows[] {
        { "one inside a run", 512, { { true, 100, 0.9f } } },
        { "at the first frame, the second and the last", 512, { { true, 0, 0.2f }, { true, 1, 0.3f }, { false, 511, 0.1f } } },
        { "either side of the loop's runs of 256", 1024, { { true, 255, 0.6f }, { true, 256, 0.7f }, { false, 257, 0.8f }, { true, 700, 0.1f } } },
        { "two knobs at one frame, and one knob twice there", 512, { { true, 200, 1.0f }, { false, 200, 0.0f }, { true, 200, 0.4f } } },
        { "a ramp of a point a frame", 512, { { true, 300, 0.31f }, { true, 301, 0.32f }, { true, 302, 0.33f }, { true, 303, 0.34f } } },
        { "points that change nothing", 512, { { true, 50, 0.5f }, { false, 60, 0.5f }, { true, 70, 0.75f }, { true, 80, 0.75f } } },
    };

    for (const auto& row : rows)
    {
        GainEffect taking, cut;
        ListenerCount listeners;
        taking.left->addListener (&listeners);
        taking.right->addListener (&listeners);

        const auto pointsOf = [&row] (GainEffect& effect)
        {
            std::vector<Point> points;
            for (const auto& [left, frame, value] : row.points)
                points.push_back ({ left ? effect.left : effect.right, frame, value });
            return points;
        };

        bool taken = false;
        taking.editorRefreshPending = false;
        const auto played = WithPoints (taking, row.numFrames, pointsOf (taking), taken);
        const auto reference = CutAtThePoints (cut, row.numFrames, pointsOf (cut));

        EXPECT_TRUE (taken) << row.name;
        EXPECT_EQ (played.left, reference.left) << row.name;
        EXPECT_EQ (played.right, reference.right) << row.name;
        EXPECT_EQ (played.updatesBeforeFrame, reference.updatesBeforeFrame) << row.name;
        EXPECT_EQ (taking.left->get(), cut.left->get()) << row.name;
        EXPECT_EQ (taking.right->get(), cut.right->get()) << row.name;

        // No listener is called on the audio thread; the window looks again instead.
        EXPECT_EQ (listeners.calls, 0) << row.name;
        EXPECT_EQ (taking.editorRefreshPending.load(), ! played.updatesBeforeFrame.empty()) << row.name;
        taking.left->removeListener (&listeners);
        taking.right->removeListener (&listeners);
    }
}

TEST (ParameterPointsTest, HeardFromItsOwnFrameAndNoSooner)
{
    GainEffect effect;
    bool taken = false;
    const auto played = WithPoints (effect, 512, { { effect.left, 137, 1.0f } }, taken);

    ASSERT_TRUE (taken);
    EXPECT_EQ (played.updatesBeforeFrame, (std::vector<int> { 512 + 137 }));
    EXPECT_EQ (played.left[136], 0.5f);
    EXPECT_EQ (played.left[137], 1.0f);
    EXPECT_EQ (played.right[137], 0.5f);
}

TEST (ParameterPointsTest, PointsItCannotPlayAtTheirFramesAreDeclinedAllTogether)
{
    struct Case
    {
        const char* name;
        std::function<void (GainEffect&, std::vector<Point>&)> spoil;
    };
    GainEffect other;
    const Case cases[] {
        { "a parameter of another processor", [&other] (GainEffect&, std::vector<Point>& p) { p.push_back ({ other.left, 400, 0.9f }); } },
        { "no parameter", [] (GainEffect&, std::vector<Point>& p) { p.push_back ({ nullptr, 400, 0.9f }); } },
        { "a frame before the last point's", [] (GainEffect& e, std::vector<Point>& p) { p.push_back ({ e.right, 50, 0.9f }); } },
        { "a frame before the block", [] (GainEffect& e, std::vector<Point>& p) { p.insert (p.begin(), { e.right, -1, 0.9f }); } },
        { "more than the storage prepareToPlay made",
          [] (GainEffect& e, std::vector<Point>& p)
          {
              for (int i = 0; i < 2 * 128; ++i)
                  p.push_back ({ e.right, 300, 0.25f });
          } },
        { "frames that are not the host's", [] (GainEffect& e, std::vector<Point>&) { e.oversamplingFactor = 2; } },
    };

    for (const auto& c : cases)
    {
        GainEffect effect;
        std::vector<Point> points { { effect.left, 100, 0.9f }, { effect.left, 200, 0.1f } };
        c.spoil (effect, points);

        bool taken = true;
        const auto played = WithPoints (effect, 512, points, taken);
        EXPECT_FALSE (taken) << c.name;
        // None of them stayed: the block plays the knobs as they were.
        EXPECT_TRUE (played.updatesBeforeFrame.empty()) << c.name;
        EXPECT_EQ (effect.left->get(), 0.5f) << c.name;
        EXPECT_EQ (effect.right->get(), 0.5f) << c.name;
    }
}

TEST (ParameterPointsTest, ABlockTheHostBypassesStillSetsItsPoints)
{
    GainEffect effect;
    ASSERT_TRUE (effect.getVST3ClientExtensions()->takeParameterPoints (std::vector<Point> { { effect.left, 100, 0.9f }, { effect.right, 300, 0.2f } }));

    auto buffer = Ones (512);
    juce::MidiBuffer midi;
    effect.processBlockBypassed (buffer, midi);
    EXPECT_EQ (effect.left->get(), 0.9f);
    EXPECT_EQ (effect.right->get(), 0.2f);

    // The next block hears them from its first frame, and nothing of them is left over.
    effect.processBlock (buffer, midi);
    EXPECT_EQ (effect.updatesBeforeFrame.back(), 0);
    EXPECT_EQ (buffer.getSample (0, 511), 0.9f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.2f);
}
} // namespace
