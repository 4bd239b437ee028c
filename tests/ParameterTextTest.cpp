/*
 * Exercises AudioParameterFloatTolvane's text and value logic with no processor. A parameterised
 * suite builds one parameter per translation, range and unit and checks ValueToText at chosen
 * values. The plain tests cover choice texts, length limits, the host's getText and
 * getValueForText, DescribeDuration's wording, choice-index rounding, and how ValueFollower and
 * the smoothed read glide toward a target.
 */
#include "../base/AudioParameterFloatTolvane.h"

#include "HostView.h"

#include <gtest/gtest.h>

using juce::AudioParameterFloatTolvane;
using T = AudioParameterFloatTolvane::ValueTranslation;

using halvex::test::AsHostSees;

namespace
{
const std::vector<std::string> modeNames { "Link A-B", "Stereo", "Pingpong", "Stereo rev.", "Pong rev." };

// One row: a parameter built with this translation, range lo..hi and unit, and the text
// ValueToText must give for a normalised value.
struct TextCase
{
    T translation;
    float lo, hi;
    const char* unit;
    float value;
    const char* expected;
};

// Lets gtest name a failing row by its fields rather than raw bytes.
std::ostream& operator<< (std::ostream& os, const TextCase& c)
{
    return os << "translation " << (int) c.translation << " " << c.lo << ".." << c.hi << " unit '" << c.unit
              << "' value " << c.value;
}

class ValueToTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ValueToTextTest, ComposesTheDisplayText)
{
    const auto& c = GetParam();
    // The default of 0 plays no part; only the text of c.value is checked.
    const AudioParameterFloatTolvane parameter ("p", "P", c.lo, c.hi, 0.0f, c.translation, c.unit);
    EXPECT_EQ (parameter.ValueToText (c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    EveryTranslation, ValueToTextTest,
    ::testing::Values (
        TextCase { T::CubicGain10dB, -40, 10, "", 0.0f, "OFF" },
        TextCase { T::CubicGain10dB, -40, 10, "", 0.5f, "-8.1 dB" },
        TextCase { T::CubicGain10dB, -40, 10, "", 1.0f, "+10.0 dB" },
        // A hair below unity gain: the signed format keeps the minus sign.
        TextCase { T::CubicGain10dB, -40, 10, "", 0.681292f, "-0.0 dB" },
        TextCase { T::CubicGain18dB, 0, 1, "", 1.0f, "+18.1 dB" },
        TextCase { T::CubicGain18dB, 0, 1, "", 0.0f, "OFF" },
        TextCase { T::Cubic, 0, 100, "", 0.5f, "+12.5 " },
        TextCase { T::Cubic, 0, 100, "", 0.0f, "OFF" },
        TextCase { T::Percent, 0, 100, "", 0.7f, "70 %" },
        TextCase { T::Percent, 0, 100, "", 0.0f, "0 %" },
        TextCase { T::Linear, 0, 110, "%", 0.27272728f, "30 %" },
        TextCase { T::Linear, -1, 1, "", 0.5f, "+0.00 " },
        TextCase { T::Linear, 0, 1, "x", 0.5f, "0.5 x" },
        TextCase { T::Linear, 0, 1, "x", 1.5f, "1.0 x" },
        TextCase { T::Linear, 0, 2.5f, "", 0.5f, "1.25 " },
        TextCase { T::Linear, 0, 10, "", 0.25f, "2.5 " },
        TextCase { T::LinearWhole, 1, 16, "", 0.1875f, "4 " },
        TextCase { T::LinearWhole, 1, 16, "", 0.0f, "1 " },
        TextCase { T::LinearWhole, 1, 16, "", 1.0f, "16 " },
        // printf rounds the exact half 8.5 to even.
        TextCase { T::LinearWhole, 1, 16, "", 0.5f, "8 " },
        TextCase { T::LogFrequency, 20, 2000, "", 0.0f, "20.0 Hz" },
        TextCase { T::LogFrequency, 20, 2000, "", 0.5f, "200 Hz" },
        TextCase { T::LogFrequency, 20, 2000, "", 1.0f, "2.0 kHz" },
        TextCase { T::LogFrequency, 200, 20000, "", 0.75f, "6.3 kHz" },
        TextCase { T::LogFrequency, 200, 20000, "", 1.0f, "20 kHz" },
        TextCase { T::LogFrequency, 200, 20000, "", 0.0f, "200 Hz" },
        // Below 0.3 Hz the period is shown, remainder dropped.
        TextCase { T::LogFrequency, 0.04999f, 4, "", 0.0f, "20 sec" },
        TextCase { T::LogFrequency, 0.04999f, 4, "", 0.25f, "6 sec" },
        TextCase { T::LogFrequency, 0.04999f, 4, "", 0.5f, "0.45 Hz" },
        TextCase { T::LogFrequency, 0.04999f, 4, "", 1.0f, "4.0 Hz" },
        TextCase { T::LogValue, 1, 100, "", 0.0f, "1.00 " },
        TextCase { T::LogValue, 1, 100, "", 0.5f, "10.0 " },
        TextCase { T::LogValue, 1, 100, "", 1.0f, "100 " },
        TextCase { T::Boost15, 0, 1, "", 1.0f, "+15.0 " },
        TextCase { T::Octaves, 0, 1, "", 0.0f, "0.1 oct" },
        TextCase { T::Octaves, 0, 1, "", 1.0f, "5.0 oct" },
        TextCase { T::Bipolar, -3, 3, "", 0.5f, "  0.0 " },
        TextCase { T::Bipolar, -3, 3, "", 0.75f, "+1.5 " },
        TextCase { T::Bipolar, -3, 3, "", 0.51f, "  0.0 " },
        TextCase { T::Bipolar, -12, 12, "dB", 0.5f, "  0 dB" },
        TextCase { T::Bipolar, -12, 12, "dB", 0.75f, "+6 dB" },
        TextCase { T::ReciprocalSqrt, 1, 100, "ms", 0.0f, "1.0ms" },
        TextCase { T::ReciprocalSqrt, 1, 100, "ms", 0.25f, "2.0ms" },
        TextCase { T::ReciprocalSqrt, 1, 100, "ms", 1.0f, "100ms" },
        TextCase { T::LogTime, 60, 3600, "", 0.5f, "7 minutes" },
        // A translation outside the enumeration reads as Linear.
        TextCase { static_cast<T> (99), 0, 110, "%", 0.27272728f, "30 %" }));

// Built from a default index, a name list and a step count. A position past the list's end shows
// empty text, and an empty list shows a fixed warning.
TEST (ChoiceTextTest, ShowsTheNameOfThePositionOrNothingBeyondTheNames)
{
    const AudioParameterFloatTolvane mode ("mode", "Delay mode", 2, modeNames, 10);
    EXPECT_EQ (mode.ValueToText (0.44f), "Pong rev.");
    EXPECT_EQ (mode.ValueToText (0.0f), "Link A-B");
    EXPECT_EQ (mode.ValueToText (0.5f), "");

    const AudioParameterFloatTolvane unnamed ("c", "C", 0, {}, 4);
    EXPECT_EQ (unnamed.ValueToText (0.3f), "Modes not set!");
}

// Overlong parts are cut, not rejected: a 60-character choice name shows as its first 49.
TEST (ParameterTextLimitsTest, TruncatesTheUnitTo19AndTheTextTo49Characters)
{
    const AudioParameterFloatTolvane longUnit ("p", "P", 0, 100, 0, T::Percent, std::string (30, 'u'));
    EXPECT_EQ (longUnit.ValueToText (1.0f), "100 " + std::string (19, 'u'));

    const AudioParameterFloatTolvane longName ("c", "C", 0, { std::string (60, 'n') }, 2);
    EXPECT_EQ (longName.ValueToText (0.0f), std::string (49, 'n'));
}

// The host's requested length is ignored: asked for 3 characters, getText still returns all of 70
// %.
TEST (ParameterTextFunctionTest, HostSeesTheFullTextWhateverLengthItAsksFor)
{
    const AudioParameterFloatTolvane parameter ("p", "P", 0, 100, 0.7f, T::Percent, "");
    EXPECT_EQ (AsHostSees (parameter).getText (0.7f, 3), "70 %");
    EXPECT_EQ (parameter.getCurrentValueAsText(), "70 %");
}

// Typed text is parsed as a plain number, not run back through Percent, so 70 % is expected to
// give 1.0, the top of the normalised range, rather than 0.7.
TEST (ParameterTextFunctionTest, TypedTextIsReadAsANormalisedNumberNotThroughTheTranslation)
{
    const AudioParameterFloatTolvane parameter ("p", "P", 0, 100, 0.7f, T::Percent, "");
    EXPECT_FLOAT_EQ (AsHostSees (parameter).getValueForText ("0.5"), 0.5f);
    EXPECT_FLOAT_EQ (AsHostSees (parameter).getValueForText ("70 %"), 1.0f);
}

// The count is floored and singular at one: 90 s is 1 minute, 59.9 s is 59 sec, 0.25 s is 250 ms,
// 2592000 s is 1 month. Anything under a microsecond reads as 0 micros.
TEST (DescribeDurationTest, NamesTheLargestWholeUnitAndDropsTheRest)
{
    const std::pair<double, const char*> cases[] {
        { 90.0, "1 minute" },     { 7200.0, "2 hours" },     { 59.9, "59 sec" },
        { 1.5, "1 sec" },         { 0.25, "250 ms" },        { 2.5 * 31536000.0, "2 years" },
        { 2592000.0, "1 month" }, { 3.0 * 86400.0, "3 days" }, { 0.0000025, "2 micros" },
        { 0.0000002, "0 micros" }, { 0.0, "0 micros" },
    };

    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ (juce::DescribeDuration (seconds), expected) << seconds << " s";
}

// The index is round(v × (numSteps − 1)): mode's 10 steps turn 0.5 into 4.5, index 5, and units' 6
// steps turn 0.7 into 3.5, index 4. Indices may run past the name list.
TEST (ChoiceIndexTest, PicksTheNearestPositionWithHalvesAwayFromZero)
{
    AudioParameterFloatTolvane mode ("mode", "Delay mode", 2, modeNames, 10);
    AudioParameterFloatTolvane units ("units", "Units", 0, { "16ths", "16ths/10", "Sec", "Msec" }, 6);

    const std::pair<float, int> modeCases[] { { 0.0f, 0 },  { 0.11f, 1 }, { 0.2f, 2 }, { 0.22f, 2 },
                                              { 0.44f, 4 }, { 0.5f, 5 },  { 1.0f, 9 } };
    for (const auto& [value, index] : modeCases)
    {
        AsHostSees (mode).setValue (value);
        EXPECT_EQ (mode.GetChoiceIndex(), index) << "mode at " << value;
    }

    const std::pair<float, int> unitCases[] { { 0.0f, 0 }, { 0.2f, 1 }, { 0.4f, 2 }, { 0.6f, 3 }, { 0.7f, 4 }, { 1.0f, 5 } };
    for (const auto& [value, index] : unitCases)
    {
        AsHostSees (units).setValue (value);
        EXPECT_EQ (units.GetChoiceIndex(), index) << "units at " << value;
    }

    AudioParameterFloatTolvane continuous ("p", "P", 0, 1, 0.9f, T::Linear, "");
    // With no steps there are no positions, so the index is 0 whatever the value.
    EXPECT_EQ (continuous.GetChoiceIndex(), 0);
}

// Default index 2 over 10 steps sets the normalised default to 2 / 9.
TEST (ChoiceParameterTest, StartsAtItsDefaultIndexAndReportsItToTheHost)
{
    const AudioParameterFloatTolvane mode ("mode", "Delay mode", 2, modeNames, 10);
    EXPECT_FLOAT_EQ (mode.get(), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (AsHostSees (mode).getDefaultValue(), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (mode.defaultValue, 2.0f / 9.0f);
    EXPECT_EQ (mode.numSteps, 10);
    EXPECT_EQ (mode.unitLabel, "");
}

// Each Advance moves toward the target by at most step and stops on it: 0, 0.1, 0.2, then 0.25,
// where it holds. A new target of 0.12 gives 0.15, then 0.12, and the last target is kept.
TEST (ValueFollowerTest, ApproachesItsTargetStepByStepWithoutOvershooting)
{
    juce::ValueFollower follower;
    follower.step = 0.1f;

    EXPECT_FLOAT_EQ (follower.Advance (0.25f), 0.1f);
    EXPECT_FLOAT_EQ (follower.Advance (0.25f), 0.2f);
    EXPECT_FLOAT_EQ (follower.Advance (0.25f), 0.25f);
    EXPECT_FLOAT_EQ (follower.Advance (0.25f), 0.25f);
    EXPECT_FLOAT_EQ (follower.Advance (0.12f), 0.15f);
    EXPECT_FLOAT_EQ (follower.Advance (0.12f), 0.12f);
    EXPECT_FLOAT_EQ (follower.target, 0.12f);
}

// IsGliding stays false until GetSmoothed has been read, which sets smoothedRead. After that it is
// true while the follower is farther from the value than the tolerance.
TEST (SmoothedParameterTest, GlidesOnlyOnceItHasBeenReadAndUntilWithinTolerance)
{
    AudioParameterFloatTolvane parameter ("p", "P", 0, 1, 0.0f, T::Linear, "");
    AsHostSees (parameter).setValue (1.0f);
    EXPECT_FALSE (parameter.IsGliding (0.001f));

    // A fresh follower starts at 0 with a step of 0.0001.
    EXPECT_FLOAT_EQ (parameter.GetSmoothed(), 0.0001f);
    EXPECT_TRUE (parameter.smoothedRead);
    EXPECT_TRUE (parameter.IsGliding (0.001f));

    // A wider step reaches 1.0 in two reads: 0.0001, then 0.5001, then 1.0.
    parameter.follower.step = 0.5f;
    parameter.GetSmoothed();
    EXPECT_TRUE (parameter.IsGliding (0.001f));
    EXPECT_FLOAT_EQ (parameter.GetSmoothed(), 1.0f);
    EXPECT_FALSE (parameter.IsGliding (0.001f));
}
} // namespace
