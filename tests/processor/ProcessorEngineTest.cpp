// What the plug-in's processor adds around the engine: the rate the host reports, the request a
// host's change raises, and the input the frame loop clamps before the engine hears it.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvex::test;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (ProcessorEngineTest, ImplausibleHostRatesAreReplacedByTheLastPlausibleOne)
{
    // Rate 0 and no play head, so the first step starts from a host that never reported a
    // plausible rate.
    ProcessorHarness engine (0.0, false);
    engine.Set (engine.processor.params.units, ChoiceValue (2, 6));
    engine.Set (engine.processor.params.timeA, 0.0f); // 1 s

    struct Step
    {
        double hostRate;
        float target;
    };
    // With time A at 1 s, the first delay target reads back the rate in use. 999, 1e10+1 and NaN
    // keep the previous accepted rate, while 1000 and 1e10 are taken, so both bounds are
    // inclusive. The first step's 96000 is the value used before any plausible rate was seen.
    const Step steps[] { { 0.0, 96000.0f },    { 48000.0, 48000.0f }, { 999.0, 48000.0f },
                         { 1000.0, 1000.0f },  { 1.0e10, 1.0e10f },   { 10000000001.0, 1.0e10f },
                         { (double) nan, 1.0e10f }, { 44100.0, 44100.0f } };

    for (const auto& step : steps)
    {
        engine.SetSampleRate (step.hostRate);
        // This forces an update on the next frame, so the new rate reaches the engine although no
        // parameter changed.
        engine.processor.controlUpdatePending = true;
        engine.Process();
        EXPECT_FLOAT_EQ (engine.View().delayTargets[0], step.target) << step.hostRate;
    }
}

TEST (ProcessorEngineTest, HostAutomationIsHeardFromTheNextFrame)
{
    ProcessorHarness engine;
    engine.Settle(); // no filter slew pending, so nothing else requests updates
    ASSERT_FALSE (engine.processor.controlUpdatePending);

    // The value is set without notifying, on the audio thread; the parameter raises the request by
    // itself.
    engine.Automate (engine.processor.params.timeA, 1.0f);
    EXPECT_TRUE (engine.processor.controlUpdatePending);

    engine.Process();
    // 88200 frames, which is 2 s at the harness's 44.1 kHz, shows the new value was read at this
    // frame.
    EXPECT_FLOAT_EQ (engine.View().delayTargets[0], 88200.0f);
    // Serving the update clears the request.
    EXPECT_FALSE (engine.processor.controlUpdatePending);
}

TEST (ProcessorEngineTest, NonFiniteInputActsAsItsClampedValue)
{
    const float inf = std::numeric_limits<float>::infinity();

    Noise noise;
    // Two copies of the same noise, so only the frames replaced below differ between them.
    std::vector<StereoFrame> hostile (6000), tamed (6000);
    for (size_t i = 0; i < hostile.size(); ++i)
        hostile[i] = tamed[i] = StereoFrame { noise.Next (2.0f), noise.Next (2.0f) };

    const struct
    {
        size_t frame;
        StereoFrame hostile, tamed;
    } replacements[] {
        { 50, { nan, nan }, { 0.0f, 0.0f } },
        { 51, { inf, -inf }, { 20.0f, -20.0f } },
        { 300, { -inf, nan }, { -30.0f, 0.0f } },
        { 2000, { nan, 0.25f }, { 0.0f, 0.25f } },
    };
    for (const auto& r : replacements)
    {
        hostile[r.frame] = r.hostile;
        tamed[r.frame] = r.tamed;
    }

    ProcessorHarness a, b;
    // Both engines get the same heavy settings, with full feedback, so a non-finite value reaching
    // any stage would spread through the loop instead of passing once.
    for (auto* engine : { &a, &b })
    {
        engine->Set (engine->processor.params.feedback, 1.0f);
        engine->Set (engine->processor.params.chorus, 0.5f);
        engine->Set (engine->processor.params.comp, 0.5f);
        engine->Set (engine->processor.params.eqBoost, 1.0f);
        engine->Set (engine->processor.params.lfoAmnt, 1.0f);
        engine->Set (engine->processor.params.units, ChoiceValue (3, 6)); // a few milliseconds
    }
    const auto hostileOut = a.Render (hostile, 64);
    const auto tamedOut = b.Render (tamed, 64);

    for (size_t i = 0; i < hostile.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (hostileOut[i][0]) && std::isfinite (hostileOut[i][1])) << i;
        // Exact equality rather than a tolerance: the engine must hear exactly the clamped value.
        ASSERT_EQ (hostileOut[i][0], tamedOut[i][0]) << i;
        ASSERT_EQ (hostileOut[i][1], tamedOut[i][1]) << i;
    }
}
} // namespace
