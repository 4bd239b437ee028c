// Automation through the built VST3 module with a host of our own, which puts parameter points at
// any offset of a block. A point is heard from its own frame: the render equals, sample for
// sample, one whose host cut its block at that frame and gave the value at the new block's start.
// What a host gets wrong (order, offsets, values) stays inside the block; and blocks whose points
// all sit at their start sound as JUCE's wrapper played them before (the references of
// tests/host, rendered through JUCE's own hosting).
#include "../host/RenderCases.h"

#include <Vst3Host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace halvex::test
{
namespace
{
using Steinberg::Vst::ParamID;
using vst3host::Point;

constexpr double rate = 48000.0;
constexpr int defaultProgram = 0; // "Default": dry/wet at 0.3, echoes from 3 sixteenths on
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The block that carries the points: late enough for the first echoes to be playing, so that a
// step of dry/wet changes them too.
constexpr int blockStart = 30720;

/** A value the host switches at a frame of the render. */
struct Change
{
    int frame;
    ParamID id;
    double value;
};

/** A host block: its first frame in the render, its length and the points it carries. */
struct HostBlock
{
    int start, length;
    std::vector<Point> points;
};

std::vector<HostBlock> EvenBlocks (int total, int blockSize)
{
    std::vector<HostBlock> blocks;
    for (int start = 0; start < total; start += blockSize)
        blocks.push_back ({ start, std::min (blockSize, total - start), {} });
    return blocks;
}

/** The changes as points inside blocks of `blockSize`, at their offsets. */
std::vector<HostBlock> PointsInBlocks (int total, int blockSize, const std::vector<Change>& changes)
{
    auto blocks = EvenBlocks (total, blockSize);
    for (const auto& change : changes)
        blocks[(size_t) (change.frame / blockSize)].points.push_back ({ change.id, change.frame % blockSize, change.value });
    return blocks;
}

/** The reference: blocks of `blockSize`, cut again at every change's frame, so that each change
    comes at offset 0 of the block that starts there (in the order given). */
std::vector<HostBlock> SwitchedAtTheirFrames (int total, int blockSize, const std::vector<Change>& changes)
{
    std::set<int> cuts;
    for (int start = 0; start < total; start += blockSize)
        cuts.insert (start);
    for (const auto& change : changes)
        cuts.insert (change.frame);

    std::vector<HostBlock> blocks;
    for (auto cut = cuts.begin(); cut != cuts.end(); ++cut)
    {
        const int end = std::next (cut) == cuts.end() ? total : *std::next (cut);
        blocks.push_back ({ *cut, end - *cut, {} });
        for (const auto& change : changes)
            if (change.frame == *cut)
                blocks.back().points.push_back ({ change.id, 0, change.value });
    }
    return blocks;
}

juce::AudioBuffer<float> Noise (int numFrames)
{
    juce::AudioBuffer<float> noise (2, numFrames);
    juce::Random random (1234);
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            noise.setSample (channel, i, random.nextFloat() - 0.5f);
    return noise;
}

/** The first frame at which either channel differs in a bit; -1 where none does. */
int FirstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                return i;
    return a.getNumSamples() == b.getNumSamples() ? -1 : std::min (a.getNumSamples(), b.getNumSamples());
}

class Vst3ParameterPointsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<vst3host::Module> (HALVEX_VST3_BINARY); }
    static void TearDownTestSuite() { module.reset(); }

    static ParamID Id (const std::string& title)
    {
        static std::map<std::string, ParamID> ids;
        if (ids.count (title) == 0)
            ids[title] = vst3host::Plugin (*module, rate, 64).ParameterId (title);
        return ids[title];
    }

    /** A fresh instance playing `input` in the host's blocks, from the program given (or, with
        -1, as it loads). */
    static juce::AudioBuffer<float> Render (const juce::AudioBuffer<float>& input, const std::vector<HostBlock>& blocks,
                                            int program = defaultProgram)
    {
        int longest = 1;
        for (const auto& block : blocks)
            longest = std::max (longest, block.length);

        vst3host::Plugin plugin (*module, rate, longest);
        if (program >= 0)
            plugin.SelectProgram (program);
        plugin.Start();

        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();
        for (const auto& block : blocks)
        {
            // A block without frames is a flush: the host passes no buffers, these go unused.
            const int at = std::min (block.start, input.getNumSamples() - 1);
            const float* in[] { input.getReadPointer (0, at), input.getReadPointer (1, at) };
            float* out[] { output.getWritePointer (0, at), output.getWritePointer (1, at) };
            plugin.Process (in, out, block.length, block.points.data(), (int) block.points.size());
        }
        return output;
    }

    inline static std::unique_ptr<vst3host::Module> module;
};

//==============================================================================
/** One point at `offset` of the host block (of `blockSize`) that starts at `blockStart`. */
struct StepCase
{
    const char* title;
    double from, to; // `from` as the program has it
    int blockSize, offset;
};

std::ostream& operator<< (std::ostream& out, const StepCase& step)
{
    return out << std::fixed << std::setprecision (1) << step.title << " " << step.from << " -> " << step.to << ", point at offset "
               << step.offset << " of a " << step.blockSize << "-frame block";
}

class StepTest : public Vst3ParameterPointsTest, public testing::WithParamInterface<StepCase>
{
};

TEST_P (StepTest, IsHeardFromItsOwnFrame)
{
    const auto step = GetParam();
    const int frame = blockStart + step.offset;
    const int total = blockStart + 2 * step.blockSize;
    const auto input = Noise (total);
    const std::vector<Change> changes { { frame, Id (step.title), step.to } };

    const auto automated = Render (input, PointsInBlocks (total, step.blockSize, changes));
    const auto reference = Render (input, SwitchedAtTheirFrames (total, step.blockSize, changes));
    const auto still = Render (input, EvenBlocks (total, step.blockSize));

    EXPECT_EQ (FirstDifference (automated, reference), -1);
    const int heardFrom = FirstDifference (automated, still);
    EXPECT_EQ (heardFrom, frame);
    std::cout << step << " starting at frame " << blockStart << ": heard from frame " << heardFrom << " (offset "
              << heardFrom - blockStart << ")" << std::endl;
}

INSTANTIATE_TEST_SUITE_P (DryWetAndBypass, StepTest,
                          testing::Values (StepCase { "Dry/wet", 0.3, 1.0, 512, 0 }, StepCase { "Dry/wet", 0.3, 1.0, 512, 1 },
                                           StepCase { "Dry/wet", 0.3, 1.0, 512, 100 }, StepCase { "Dry/wet", 0.3, 1.0, 512, 511 },
                                           StepCase { "Dry/wet", 0.3, 1.0, 1024, 1 }, StepCase { "Dry/wet", 0.3, 1.0, 1024, 700 },
                                           StepCase { "Dry/wet", 0.3, 1.0, 1024, 1023 }, StepCase { "Bypass", 0.0, 1.0, 512, 300 }),
                          [] (const auto& test)
                          {
                              return std::string (test.param.title == std::string ("Bypass") ? "Bypass" : "DryWet") + "Block"
                                     + std::to_string (test.param.blockSize) + "Offset" + std::to_string (test.param.offset);
                          });

//==============================================================================
constexpr int blockSize = 512;
constexpr int total = blockStart + 2 * blockSize;

TEST_F (Vst3ParameterPointsTest, RampOfEightPointsInOneBlockIsEightSteps)
{
    const auto mix = Id ("Dry/wet");
    std::vector<Change> ramp;
    const int offsets[] { 3, 37, 64, 150, 151, 300, 420, 511 };
    for (int i = 0; i < 8; ++i)
        ramp.push_back ({ blockStart + offsets[i], mix, 0.4 + 0.08 * i });

    const auto input = Noise (total);
    const auto automated = Render (input, PointsInBlocks (total, blockSize, ramp));
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, ramp))), -1);
    // Each step is heard: the ramp without its last point parts from it at that point's frame.
    auto shorter = ramp;
    shorter.pop_back();
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, shorter))), blockStart + 511);
}

TEST_F (Vst3ParameterPointsTest, PointsOfTwoParametersAtOneOffsetAreOneStep)
{
    const int frame = blockStart + 200;
    const std::vector<Change> both { { frame, Id ("Dry/wet"), 1.0 }, { frame, Id ("Stereo width"), 0.0 } };

    const auto input = Noise (total);
    const auto automated = Render (input, PointsInBlocks (total, blockSize, both));
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, both))), -1);
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, { both[0] }))), frame);
}

// The processor takes the points of its own parameters; with the wrapper's bypass among them, the
// wrapper plays the block in parts as before, for all of them.
TEST_F (Vst3ParameterPointsTest, PointsOfDryWetAndBypassInOneBlockAreEachHeardFromTheirFrame)
{
    const std::vector<Change> changes { { blockStart + 100, Id ("Dry/wet"), 0.9 }, { blockStart + 300, Id ("Bypass"), 1.0 },
                                        { blockStart + 400, Id ("Dry/wet"), 0.1 } };

    const auto input = Noise (total);
    const auto automated = Render (input, PointsInBlocks (total, blockSize, changes));
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, changes))), -1);
    EXPECT_EQ (FirstDifference (automated, Render (input, EvenBlocks (total, blockSize))), blockStart + 100);
}

TEST_F (Vst3ParameterPointsTest, PointsOfABlockWithoutFramesAreHeardFromTheNextBlock)
{
    const auto mix = Id ("Dry/wet");
    const auto input = Noise (total);

    auto flushed = EvenBlocks (total, blockSize);
    const auto next = std::find_if (flushed.begin(), flushed.end(), [] (const auto& block) { return block.start == blockStart; });
    flushed.insert (next, { blockStart, 0, { { mix, 300, 0.9 }, { mix, -5, 1.0 } } });

    EXPECT_EQ (FirstDifference (Render (input, flushed), Render (input, SwitchedAtTheirFrames (total, blockSize, { { blockStart, mix, 1.0 } }))), -1);
}

//==============================================================================
/** Points a host should not send, in the block at `blockStart`, and the changes they amount to. */
struct GarbageCase
{
    const char* name;
    std::vector<std::pair<int, double>> given; // offset, value
    std::vector<std::pair<int, double>> heard; // offset in the block, value
};

std::ostream& operator<< (std::ostream& out, const GarbageCase& garbage) { return out << garbage.name; }

/** A queue keeps its last points only, this many (the wrapper's fixed storage). */
constexpr int pointsKeptPerQueue = 128;

std::vector<GarbageCase> GarbageCases()
{
    constexpr int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<GarbageCase> cases {
        { "OutOfOrder", { { 300, 0.9 }, { 100, 0.5 }, { 200, 0.7 } }, { { 100, 0.5 }, { 200, 0.7 }, { 300, 0.9 } } },
        { "OneOffsetTwiceTheLaterHeard", { { 100, 0.5 }, { 100, 0.9 } }, { { 100, 0.9 } } },
        { "BeforeTheBlock", { { 200, 0.6 }, { -40, 0.8 }, { lowest, 0.9 } }, { { 0, 0.9 }, { 200, 0.6 } } },
        { "PastTheBlock", { { 100, 0.5 }, { blockSize, 0.9 }, { highest, 0.7 } }, { { 100, 0.5 }, { blockSize - 1, 0.7 } } },
        { "OutsideZeroToOne", { { 100, 1.7 }, { 200, -0.4 }, { 300, inf }, { 400, -inf } }, { { 100, 1.0 }, { 200, 0.0 }, { 300, 1.0 }, { 400, 0.0 } } },
        { "NanIgnored", { { 100, nan }, { 200, 0.9 }, { 300, nan } }, { { 200, 0.9 } } },
        { "OnlyNan", { { 0, nan }, { 100, nan } }, {} },
    };

    GarbageCase many { "MoreThanAQueueKeeps", {}, {} };
    for (int i = 0; i < 300; ++i)
        many.given.push_back ({ i, 0.35 + 0.05 * (i % 13) });
    many.heard.assign (many.given.end() - pointsKeptPerQueue, many.given.end());
    cases.push_back (many);
    return cases;
}

class GarbageTest : public Vst3ParameterPointsTest, public testing::WithParamInterface<GarbageCase>
{
};

TEST_P (GarbageTest, StaysInsideTheBlock)
{
    const auto mix = Id ("Dry/wet");
    const auto input = Noise (total);

    auto blocks = EvenBlocks (total, blockSize);
    for (const auto& [offset, value] : GetParam().given)
        blocks[blockStart / blockSize].points.push_back ({ mix, offset, value });
    std::vector<Change> heard;
    for (const auto& [offset, value] : GetParam().heard)
        heard.push_back ({ blockStart + offset, mix, value });

    const auto automated = Render (input, blocks);
    EXPECT_EQ (FirstDifference (automated, Render (input, SwitchedAtTheirFrames (total, blockSize, heard))), -1);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_TRUE (std::isfinite (automated.getSample (channel, i))) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P (FromTheHost, GarbageTest, testing::ValuesIn (GarbageCases()),
                          [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================
/** Renders of tests/host's references (JUCE's hosting, before points were heard at their
    offsets): "program0" with no points at all, and the heaviest setting, which JUCE's hosting
    gives at offset 0 of the first block, as points there. */
struct ReferenceCase
{
    int setting;
    int blockSize;
};

std::ostream& operator<< (std::ostream& out, const ReferenceCase& reference)
{
    return out << renders::CaseName (reference.setting, reference.blockSize, renders::Input::plain);
}

class ReferenceTest : public Vst3ParameterPointsTest, public testing::WithParamInterface<ReferenceCase>
{
};

TEST_P (ReferenceTest, PointsOnlyAtTheBlocksStartSoundAsBefore)
{
    const auto [setting, size] = GetParam();
    const auto input = renders::InputFor (renders::Input::plain);
    auto blocks = EvenBlocks (input.getNumSamples(), size);

    if (setting == renders::heaviest)
    {
        // The setting lists the parameters in the order the host sees them.
        const vst3host::Plugin probe (*module, rate, size);
        for (size_t i = 0; i < bench::heaviestSetting.size(); ++i)
            blocks.front().points.push_back ({ probe.ParameterIdAt ((int) i), 0, bench::heaviestSetting[i].second });
    }

    const auto references = renders::ReadReferences (HALVEX_RENDER_REFERENCES);
    const auto name = renders::CaseName (setting, size, renders::Input::plain);
    ASSERT_EQ (references.count (name), 1u) << name;
    EXPECT_EQ (renders::HashText (Render (input, blocks, setting == renders::heaviest ? -1 : setting)), references.at (name)) << name;
}

INSTANTIATE_TEST_SUITE_P (TestsHostReferences, ReferenceTest,
                          testing::Values (ReferenceCase { 0, 64 }, ReferenceCase { 0, 512 }, ReferenceCase { 0, 4096 },
                                           ReferenceCase { renders::heaviest, 64 }, ReferenceCase { renders::heaviest, 512 },
                                           ReferenceCase { renders::heaviest, 4096 }),
                          [] (const auto& test)
                          {
                              return (test.param.setting == renders::heaviest ? std::string ("Heaviest") : "Program0") + "Block"
                                     + std::to_string (test.param.blockSize);
                          });
} // namespace
} // namespace halvex::test
