// What a host learns from the built bundles through JUCE's VST3 and LV2 hosting: the
// description, the parameters, the programs, and state saved and restored between instances.
#include "BundlePaths.h"
#include "FactoryProgramTable.h"
#include "PluginState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvex::test
{
namespace
{
// One row per effect parameter: the ID used with FindParameter, the name the host must list, the
// normalised default the host reports, and the text the VST3 host shows at that default.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Normalised to 0..1, as getDefaultValue and getValue report it; the tests accept any value
    // within 1.0e-6 of it.
    float defaultValue;
    // Compared with EXPECT_EQ, so leading and trailing spaces such as "4 " or "  0.0 " must match
    // exactly.
    const char* textAtDefault;
};

// The effect's parameters in their order, with the texts a host shows at their defaults.
const ParameterRow parameterTable[] {
    { "input",    "Delay gain",     0.681292f,    "-0.0 dB" },
    { "stereo",   "Stereo width",   0.7f,         "70 %" },
    { "mix",      "Dry/wet",        0.3f,         "30 %" },
    { "feedback", "Feedback",       0.27272728f,  "30 %" },
    { "time_a",   "Delay A",        0.1875f,      "4 " },
    { "time_b",   "Delay B",        0.125f,       "3 " },
    { "mode",     "Delay mode",     2.0f / 9.0f,  "Pingpong" },
    { "units",    "Units",          0.0f,         "16ths" },
    { "hp_freq",  "Highpass freq.", 0.0f,         "20.0 Hz" },
    { "lp_freq",  "Lowpass freq.",  1.0f,         "20 kHz" },
    { "eq_boost", "EQ boost",       0.5f,         "  0.0 " },
    { "eq_freq",  "EQ freq.",       0.5f,         "632 Hz" },
    { "lfo_amnt", "LFO amount",     0.0f,         "0 %" },
    { "lfo_sped", "LFO speed",      0.5f,         "0.45 Hz" },
    { "chorus",   "Chorus",         0.0f,         "0 %" },
    { "comp",     "Compressor",     0.0f,         "0 %" },
};

// The VST3 program list in order; the LV2 test compares it only after sorting.
const juce::StringArray programNames {
    "Default", "Bass Echo 1", "Bass Echo 2", "Bright Slap-back", "Dub Reggae 1", "Dub Reggae 2",
    "Haunted House", "Hello Mr Spring Man", "Hihat Confuser", "Howling Monster", "Late At The Party",
    "Retro Reverb", "Signal Delay 1 Beat", "Spacy Modulator", "Warm Overdrive",
};

juce::StringArray Sorted (juce::StringArray names)
{
    // Both sides of the LV2 comparison go through this same sort, so the result depends only on
    // which names appear and how often.
    names.sort (false);
    return names;
}

// Lists every hosted parameter in the host's index order, including any parameters the host adds
// such as Bypass, Program or transport ports; 1024 is a length limit high enough that no name is
// cut short.
juce::StringArray HostedNames (juce::AudioPluginInstance& instance)
{
    juce::StringArray names;

    for (auto* parameter : instance.getParameters())
        names.add (parameter->getName (1024));

    return names;
}

// Each TEST_P below runs once for each bundle in the instantiation, and NameOfFormat labels each
// run.
class PluginBundleTest : public ::testing::TestWithParam<Bundle>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, PluginBundleTest, ::testing::Values (vst3Bundle, lv2Bundle),
                          NameOfFormat);

TEST (Vst3ScanTest, JucesVst3FormatFindsOneEffectWithItsIdentity)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, vst3Bundle.File().getFullPathName());

    // Stops the test before getFirst is dereferenced when the scan found nothing.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found.getFirst();
    EXPECT_EQ (description.name, "TolVANE Halvex Delay");
    EXPECT_EQ (description.manufacturerName, "TolVANE");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

TEST_P (PluginBundleTest, InstantiatesAsAStereoEffectWithoutMidiOrLatency)
{
    const auto plugin = Load (GetParam());
    auto& instance = plugin->Instance();

    EXPECT_EQ (plugin->Description().name, "TolVANE Halvex Delay");
    EXPECT_EQ (plugin->Description().manufacturerName, "TolVANE");
    EXPECT_EQ (instance.getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_EQ (instance.getLatencySamples(), 0);
}

// The VST3 host appends Bypass and Program after the sixteen, so host index i (0 to 15) matches
// table row i.
TEST (Vst3ParameterTest, HostSeesTheSixteenParametersInOrderThenBypassAndProgram)
{
    const auto plugin = Load (vst3Bundle);
    const auto names = HostedNames (plugin->Instance());

    juce::StringArray expected;

    for (const auto& row : parameterTable)
        expected.add (row.name);

    expected.add ("Bypass");
    expected.add ("Program");
    EXPECT_EQ (names, expected);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (plugin->ParameterId (i), parameterTable[i].id) << "host index " << i;
}

// Here Bypass comes first, so table row i sits at host index i + 1, and the two transport ports
// follow the sixteen.
TEST (Lv2ParameterTest, HostSeesTheSixteenPortsInOrderBetweenBypassAndTheTransportsPorts)
{
    // JUCE's LV2 hosting lists the control ports in their order, the enabled port as its bypass.
    const auto plugin = Load (lv2Bundle);

    juce::StringArray expected { "Bypass" };

    for (const auto& row : parameterTable)
        expected.add (row.name);

    expected.addArray ({ "Tempo", "Beats per bar" });
    EXPECT_EQ (HostedNames (plugin->Instance()), expected);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (plugin->ParameterId (i + 1), parameterTable[i].id) << "host index " << i + 1;
}

TEST_P (PluginBundleTest, ReportsEachParametersDefaultToTheHost)
{
    const auto plugin = Load (GetParam());

    for (const auto& row : parameterTable)
    {
        const auto* parameter = plugin->FindParameter (row.id);
        // An ASSERT inside the loop ends the whole test, so a missing ID is never dereferenced on
        // the next line.
        ASSERT_NE (parameter, nullptr) << row.id;
        // The LV2 description writes defaults with six digits.
        EXPECT_NEAR (parameter->getDefaultValue(), row.defaultValue, 1.0e-6) << row.id;
        // A freshly loaded instance has touched nothing yet, so its current value must still equal
        // its default.
        EXPECT_NEAR (parameter->getValue(), row.defaultValue, 1.0e-6) << row.id;
    }
}

TEST (Vst3ParameterTest, HostShowsThePluginsOwnTextsInFull)
{
    const auto plugin = Load (vst3Bundle);

    for (const auto& row : parameterTable)
    {
        const auto* parameter = plugin->FindParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        // Passing the parameter's own default back into getText checks the plug-in's formatting in
        // full, since the length limit of 1024 cuts nothing.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), row.textAtDefault) << row.id;
    }

    const auto* mode = plugin->FindParameter ("mode");
    EXPECT_EQ (mode->getText (0.44f, 1024), "Pong rev.");
    // The test expects 0.44 to give "Pong rev." and 0.5 to give empty text.
    EXPECT_EQ (mode->getText (0.5f, 1024), "");
}

TEST (Vst3ProgramTest, ProgramListHasTheFifteenProgramsInOrder)
{
    const auto plugin = Load (vst3Bundle);
    EXPECT_EQ (plugin->ProgramNames(), programNames);
    // Program index 0, "Default", is current right after loading.
    EXPECT_EQ (plugin->Instance().getCurrentProgram(), 0);
}

TEST (Lv2ProgramTest, PresetsAreTheFifteenPrograms)
{
    // JUCE's LV2 hosting lists presets in lilv's order, not the plug-in's.
    const auto plugin = Load (lv2Bundle);
    EXPECT_EQ (Sorted (plugin->ProgramNames()), Sorted (programNames));
}

//==============================================================================
// Values with more decimals than the saved state keeps.
float UnroundedValue (size_t index)
{
    // The step of 0.0617283 spreads the sixteen values across the range, and fmod wraps them back
    // into [0, 1): index 0 gives 0.123456, index 1 gives 0.1851843, and index 15 gives 1.0493805,
    // which wraps to 0.0493805.
    return std::fmod (0.123456f + 0.0617283f * (float) index, 1.0f);
}

float RoundedToFourDecimals (float value)
{
    // Rounds in double precision before converting back to float; for example, 0.123456 becomes
    // 1234.56, which rounds to 1235 and so to 0.1235.
    return (float) (std::round ((double) value * 10000.0) / 10000.0);
}

juce::MemoryBlock HostStateWithUnroundedValues (const Bundle& bundle)
{
    const auto source = Load (bundle);

    // Every row is set, and FindParameter is dereferenced without a null check.
    for (size_t i = 0; i < std::size (parameterTable); ++i)
        source->SetParameter (*source->FindParameter (parameterTable[i].id), UnroundedValue (i));

    // Without this block, a state saved through LV2 would still hold the previous values.
    source->ProcessSilence (64); // LV2 hands parameter changes over with the audio

    juce::MemoryBlock state;
    source->Instance().getStateInformation (state);
    return state;
}

// The restored value is held to 1.0e-7 of the four-decimal rounding, so the result shows both that
// the state was restored and that it keeps no finer digits.
TEST (Vst3StateTest, StateRestoredIntoASecondInstanceGivesEveryValueRoundedToFourDecimals)
{
    const auto state = HostStateWithUnroundedValues (vst3Bundle);
    const auto target = Load (vst3Bundle);
    target->Instance().setStateInformation (state.getData(), (int) state.getSize());

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto* parameter = target->FindParameter (parameterTable[i].id);
        EXPECT_NEAR (parameter->getValue(), RoundedToFourDecimals (UnroundedValue (i)), 1.0e-7) << parameterTable[i].id;
    }
}

TEST (Lv2StateTest, StateRestoredIntoASecondInstanceCarriesEveryValue)
{
    // The plug-in's own state tells what it holds; a choice set through its port holds the
    // position the port names.
    const auto state = HostStateWithUnroundedValues (lv2Bundle);
    const auto target = Load (lv2Bundle);
    target->Instance().setStateInformation (state.getData(), (int) state.getSize());

    // Read from the plug-in's own settings as text by ID, not through the host's parameters.
    const auto values = target->ParameterValues();

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto* id = parameterTable[i].id;
        // The expected text is the value passed through AsAPosition for its ID, rounded to four
        // decimals and written with four decimals, then compared as a string.
        EXPECT_EQ (values.at (id), juce::String (RoundedToFourDecimals (AsAPosition (id, UnroundedValue (i))), 4)) << id;
    }
}

TEST_P (PluginBundleTest, SavedStateIsThePluginsSettingsDocument)
{
    const auto plugin = Load (GetParam());
    const auto state = plugin->SaveState();

    // Checks there are enough bytes before memcmp reads the four-byte "VC2!" tag at the start.
    ASSERT_GE (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);

    // A null result means the saved bytes could not be read as a settings document.
    const auto document = host::ReadSettingsDocument (state);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("settings"));
    EXPECT_EQ (document->getStringAttribute ("plugin"), "TolVANE Halvex Delay");
    EXPECT_EQ (document->getStringAttribute ("samplerate"), "48000");
}

} // namespace
} // namespace halvex::test
