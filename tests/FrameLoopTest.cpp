/*
 * Tests the frame loop of the AudioProcessorTolvane base as driven by processBlock, using two
 * recording effects: RecordingProcessor takes one frame per ProcessFrame call, and RunRecorder
 * takes frames in runs through ProcessFrames. The tests cover the clamping of input samples and
 * NaN handling, which channels are read and written for mono and missing channels, when
 * UpdateControls runs (before the first frame, every 65536 frames, and before the next frame after
 * a pending request), the splitting of blocks into passes, oversampling by 2 and 4 with the
 * latency it reports, denormal flushing, and that runs start at each update and never run past
 * maxFramesPerRun.
 */
#include "BareEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** A minimal effect that records what the frame loop hands it. */
class RecordingProcessor final : public halvex::test::BareEffect
{
public:
    // Logs the index of the next frame, so an update that comes before frame k records k.
    void UpdateControls() override { updatesBeforeFrame.push_back (framesSeen); }

    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override
    {
        inputs.push_back (input);
        ++framesSeen;

        // volatile stops the compiler from folding the product; the product is a denormal unless
        // flush-to-zero is on, so a stored 0 shows that denormals were flushed while frames ran.
        volatile float tiny = 1.0e-30f;
        lastDenormalProduct = tiny * 1.0e-10f;

        // framesSeen has already been counted up, so with requestAtFrame 10 the flag is raised
        // while frame index 9 runs, and the update is expected before index 10.
        if (framesSeen == requestAtFrame)
            controlUpdatePending = true;

        // The scale lets a test tell output the loop wrote from samples it left untouched.
        return input * outputScale;
    }

    // Called once per pass with that pass's frame count, including 0 for an empty block.
    void BeginBlock (juce::AudioBuffer<float>&, int numFrames) override { blockFrameCounts.push_back (numFrames); }

    std::vector<juce::StereoFrame> inputs;
    std::vector<int64_t> updatesBeforeFrame; // frame counts (0-based index of the next frame)
    std::vector<int> blockFrameCounts;
    int64_t framesSeen = 0;
    int64_t requestAtFrame = -1;
    // Starts at 1, so a 0 here can only come from a flushed product.
    float lastDenormalProduct = 1.0f;
    float outputScale = 1.0f;
};

/** An effect that takes frames in runs, up to `longestRun` at a time, and records the runs. */
class RunRecorder final : public halvex::test::BareEffect
{
public:
    void UpdateControls() override { updatesBeforeFrame.push_back (framesSeen); }

    // Takes at most longestRun frames and returns how many it took; the in-order check below shows
    // that the loop hands the frames not taken back in the next call.
    int ProcessFrames (juce::StereoFrame* frames, int numFrames) override
    {
        const int taken = std::min (numFrames, longestRun);
        runStarts.push_back (framesSeen);
        for (int i = 0; i < taken; ++i)
            frames[i] = frames[i] * 2.0f;
        framesSeen += taken;
        // Raised once only, at the end of the run that reaches requestAfterFrames; requestRaisedAt
        // is where the next update is then expected.
        if (requestAfterFrames >= 0 && framesSeen >= requestAfterFrames && requestRaisedAt < 0)
        {
            controlUpdatePending = true;
            requestRaisedAt = framesSeen;
        }
        return taken;
    }

    std::vector<int64_t> runStarts, updatesBeforeFrame;
    int64_t framesSeen = 0;
    int64_t requestAfterFrames = -1, requestRaisedAt = -1;
    // The maximum means taking whatever the loop hands out.
    int longestRun = std::numeric_limits<int>::max();
};

void Process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

juce::AudioBuffer<float> Filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

TEST (FrameLoopTest, ClampsStereoInputToItsAsymmetricRangeAndMonoToTheLeftRange)
{
    struct Case
    {
        int channels;
        float in, expectedL, expectedR;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The left lane is clamped to [-30, 20] and the right lane to [-20, 20]; mono uses the left
    // range for both. For example, stereo -25 gives L -25 and R -20, while mono -25 stays -25.
    const Case cases[] {
        { 2, -25.0f, -25.0f, -20.0f }, { 2, 25.0f, 20.0f, 20.0f }, { 1, -25.0f, -25.0f, -25.0f },
        { 2, -31.0f, -30.0f, -20.0f }, { 2, 0.5f, 0.5f, 0.5f },    { 2, -inf, -30.0f, -20.0f },
        { 2, inf, 20.0f, 20.0f },      { 1, inf, 20.0f, 20.0f },
        // A NaN sample becomes silence instead of poisoning the effect's state.
        { 2, nan, 0.0f, 0.0f },        { 1, nan, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        RecordingProcessor processor;
        // Sets the channel counts the loop reads; the buffer is built with the same count.
        processor.setPlayConfigDetails (c.channels, c.channels, 44100.0, 16);
        auto buffer = Filled (c.channels, 1, c.in);
        Process (processor, buffer);

        ASSERT_EQ (processor.inputs.size(), 1u);
        EXPECT_EQ (processor.inputs[0][0], c.expectedL) << c.channels << " channels, input " << c.in;
        EXPECT_EQ (processor.inputs[0][1], c.expectedR) << c.channels << " channels, input " << c.in;
    }
}

TEST (FrameLoopTest, WritesOnlyChannelZeroWithOneOutputChannel)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (1, 1, 44100.0, 16);
    // Channel 0 shows the effect's output (0.25 × 2 = 0.5); channel 1 must keep its 0.25, since
    // there is only one output channel.
    processor.outputScale = 2.0f;

    auto buffer = Filled (2, 4, 0.25f);
    Process (processor, buffer);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.5f);
        EXPECT_EQ (buffer.getSample (1, i), 0.25f);
    }
}

TEST (FrameLoopTest, ClearsOutputChannelsThatHaveNoInputBeforeTheFrames)
{
    RecordingProcessor processor;
    // One input and two outputs, so channel 1 of the buffer has no input of its own.
    processor.setPlayConfigDetails (1, 2, 44100.0, 16);

    auto buffer = Filled (2, 3, 0.25f);
    Process (processor, buffer);

    // Channel 1 is cleared, then written with the right lane, which a mono input fills from channel 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (buffer.getSample (1, i), 0.25f);
    EXPECT_EQ (processor.inputs[0][1], 0.25f);
}

TEST (FrameLoopTest, UpdatesBeforeTheFirstFrameAndThenEvery65536Frames)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    for (int block = 0; block < 47; ++block) // 192512 frames
    {
        buffer.clear();
        Process (processor, buffer);
    }

    // The 65536th frame (index 65535) wraps the 16-bit counter to 0.
    EXPECT_EQ (processor.updatesBeforeFrame, (std::vector<int64_t> { 0, 65535, 131071 }));
}

TEST (FrameLoopTest, PrepareToPlayAndRequestsDuringABlockUpdateBeforeTheNextFrame)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 64);
    processor.requestAtFrame = 10; // set while frame index 9 is processed

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    Process (processor, buffer);
    // Preparation asks for an update, which comes before the first frame of the next block, index
    // 64.
    processor.prepareToPlay (48000.0, 64);
    buffer.clear();
    Process (processor, buffer);

    EXPECT_EQ (processor.updatesBeforeFrame, (std::vector<int64_t> { 0, 10, 64 }));
    // No request is left pending after the second block.
    EXPECT_FALSE (processor.controlUpdatePending);
}

TEST (FrameLoopTest, AnEmptyBlockStillBeginsAndRunsNoFrames)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 0);
    Process (processor, buffer);

    // BeginBlock is still called with 0, but no frame runs, so the update that is pending from the
    // start is not consumed.
    EXPECT_EQ (processor.blockFrameCounts, (std::vector<int> { 0 }));
    EXPECT_TRUE (processor.inputs.empty());
    EXPECT_TRUE (processor.controlUpdatePending);
}

TEST (FrameLoopTest, FlushesDenormalsWhileProcessingAndRestoresTheModeAfterwards)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    Process (processor, buffer);

    EXPECT_EQ (processor.lastDenormalProduct, 0.0f);
    volatile float tiny = 1.0e-30f;
    // Outside processBlock the same product is not zero again, which shows that the mode was
    // restored.
    EXPECT_NE (tiny * 1.0e-10f, 0.0f);
}

TEST (FrameLoopTest, SplitsBlocksLongerThanOnePassIntoPieces)
{
    RecordingProcessor processor;
    // One frame count past a full pass, so the block must split into a full pass and a pass of 10.
    const int length = juce::AudioProcessorTolvane::maxFramesPerPass + 10;
    processor.setPlayConfigDetails (2, 2, 44100.0, length);
    processor.outputScale = 0.5f;

    auto buffer = Filled (2, length, 1.0f);
    Process (processor, buffer);

    EXPECT_EQ (processor.blockFrameCounts, (std::vector<int> { juce::AudioProcessorTolvane::maxFramesPerPass, 10 }));
    EXPECT_EQ (processor.framesSeen, length);
    // The last frame of channel 0 and the first frame of channel 1 both carry the 0.5 scale, so
    // neither pass dropped the output.
    EXPECT_EQ (buffer.getSample (0, length - 1), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.5f);
}

TEST (FrameLoopTest, FactorOneNeverBuildsAnOversampler)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    Process (processor, buffer);

    // No factor is set here; the effect sees the block at the host rate, with no latency reported.
    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.blockFrameCounts, (std::vector<int> { 512 }));
}

TEST (FrameLoopTest, OversamplingRunsTheFramesAtTheHigherRateAndReportsLatency)
{
    for (const int factor : { 2, 4 })
    {
        RecordingProcessor processor;
        processor.setPlayConfigDetails (2, 2, 44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
        // The factor is set after preparation, and the test expects the oversampler to be built
        // during the block.
        processor.oversamplingFactor = factor;

        auto buffer = Filled (2, 256, 0.5f);
        Process (processor, buffer);

        ASSERT_NE (processor.oversampler, nullptr);
        EXPECT_EQ (processor.appliedOversamplingFactor, (float) factor);
        // The effect sees factor × 256 frames in one pass, and the reported latency is the
        // oversampler's own.
        EXPECT_EQ (processor.blockFrameCounts, (std::vector<int> { 256 * factor }));
        EXPECT_EQ (processor.framesSeen, 256 * factor);
        EXPECT_EQ (processor.getLatencySamples(), (int) processor.oversampler->getLatencyInSamples());
        EXPECT_GT (processor.getLatencySamples(), 0);

        // A constant passes the filters; after their latency the output settles on it.
        for (int block = 0; block < 8; ++block)
        {
            buffer = Filled (2, 256, 0.5f);
            Process (processor, buffer);
        }
        EXPECT_NEAR (buffer.getSample (0, 255), 0.5f, 1.0e-3f) << "factor " << factor;
        EXPECT_NEAR (buffer.getSample (1, 255), 0.5f, 1.0e-3f) << "factor " << factor;
    }
}

TEST (FrameLoopTest, OversampledBlocksLongerThanThePreparedSizeGoInPieces)
{
    RecordingProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 100);
    processor.prepareToPlay (44100.0, 100);
    processor.oversamplingFactor = 2;

    juce::AudioBuffer<float> buffer (2, 250);
    buffer.clear();
    Process (processor, buffer);

    // The buffer was prepared for 100 host frames, so 250 frames go as 100, 100 and 50, which at
    // factor 2 give 200, 200 and 100.
    EXPECT_EQ (processor.blockFrameCounts, (std::vector<int> { 200, 200, 100 }));
    EXPECT_EQ (processor.framesSeen, 500);
}

TEST (FrameLoopTest, RunsLieBetweenTheUpdatesAndKeepTheFramesInOrder)
{
    struct Row
    {
        const char* what;
        int longestRun;
        int64_t requestAfterFrames;
    };
    const Row rows[] {
        { "runs as long as the loop allows", std::numeric_limits<int>::max(), -1 },
        { "runs of at most 100 frames", 100, -1 },
        { "a request raised by the effect's own run", 100, 1000 },
    };

    for (const auto& row : rows)
    {
        RunRecorder processor;
        processor.longestRun = row.longestRun;
        processor.requestAfterFrames = row.requestAfterFrames;
        processor.setPlayConfigDetails (2, 2, 44100.0, 4096);

        juce::AudioBuffer<float> buffer (2, 4096);
        bool inOrder = true;
        // Each block carries a ramp, negated on the right, and each output sample must be exactly
        // twice its input at the same position, which fails if runs are skipped, repeated or
        // reordered.
        for (int block = 0; block < 47; ++block) // 192512 frames
        {
            const auto sample = [] (int i) { return (float) i / 4096.0f; };
            for (int i = 0; i < 4096; ++i)
            {
                buffer.setSample (0, i, sample (i));
                buffer.setSample (1, i, -sample (i));
            }
            Process (processor, buffer);
            for (int i = 0; i < 4096; ++i)
                inOrder = inOrder && juce::exactlyEqual (buffer.getSample (0, i), 2.0f * sample (i))
                          && juce::exactlyEqual (buffer.getSample (1, i), -2.0f * sample (i));
        }

        std::vector<int64_t> expectedUpdates { 0, 65535, 131071 };
        // The effect's own request adds one update where it was raised, before the first wrap at
        // 65535.
        if (row.requestAfterFrames >= 0)
            expectedUpdates.insert (expectedUpdates.begin() + 1, processor.requestRaisedAt);
        EXPECT_EQ (processor.updatesBeforeFrame, expectedUpdates) << row.what;
        EXPECT_TRUE (inOrder) << row.what;

        // Every update opens a run, and no run is longer than the loop hands out.
        for (const auto frame : processor.updatesBeforeFrame)
            EXPECT_TRUE (std::binary_search (processor.runStarts.begin(), processor.runStarts.end(), frame)) << row.what << ", frame " << frame;
        // Adding the end position lets the loop below check the length of the last run too.
        processor.runStarts.push_back (processor.framesSeen);
        for (size_t run = 1; run < processor.runStarts.size(); ++run)
            EXPECT_LE (processor.runStarts[run] - processor.runStarts[run - 1], juce::AudioProcessorTolvane::maxFramesPerRun) << row.what;
    }
}
} // namespace
