// How the host drives the plug-in: program selection through the host's program list and
// program parameter, state bytes across formats, layouts, and the failures it reports.
#include "BundlePaths.h"

#include <gtest/gtest.h>

namespace halvex::test
{
namespace
{
using host::HostError;

class HostedPluginTest : public ::testing::TestWithParam<Bundle>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, ::testing::Values (vst3Bundle, lv2Bundle),
                          NameOfFormat);

// The program's position in the host's list; a missing name records a failure and still returns
// the -1, so the test goes on.
int ProgramIndex (host::HostedPlugin& plugin, const juce::String& name)
{
    const auto index = plugin.ProgramNames().indexOf (name);
    EXPECT_GE (index, 0) << name;
    return index;
}

// The host's index of the parameter with this id; with no match it records a failure and returns
// 0, so the caller goes on against the first parameter.
int HostIndex (host::HostedPlugin& plugin, const juce::String& id)
{
    for (int i = 0; i < plugin.Instance().getParameters().size(); ++i)
        if (plugin.ParameterId (i) == id)
            return i;

    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

TEST_P (HostedPluginTest, SelectProgramLoadsItOnARunningEngine)
{
    struct Case
    {
        const char* program;
        std::map<juce::String, juce::String> values;
    };

    // "Default" is the program the VST3 wrapper already calls current on a fresh instance.
    const Case cases[] {
        { "Dub Reggae 1",   { { "mix", "0.2000" }, { "feedback", "0.3647" }, { "mode", "0.4400" }, { "lfo_sped", "0.3200" } } },
        { "Default",        { { "input", "0.6800" }, { "time_a", "0.2000" }, { "time_b", "0.1333" }, { "mode", "0.2000" } } },
        { "Warm Overdrive", { { "feedback", "0.0000" }, { "time_a", "0.0000" }, { "mix", "1.0000" }, { "comp", "0.7000" } } },
    };

    // A fresh instance for each case, so every program loads from the defaults and not from the
    // case before.
    for (const auto& c : cases)
    {
        const auto plugin = Load (GetParam());
        plugin->SelectProgram (ProgramIndex (*plugin, c.program));
        const auto values = plugin->ParameterValues();

        for (const auto& [id, value] : c.values)
            EXPECT_EQ (values.at (id), value) << c.program << ": " << id;
    }
}

TEST_P (HostedPluginTest, ProgramsCanBeSelectedOneAfterAnother)
{
    const auto plugin = Load (GetParam());

    plugin->SelectProgram (ProgramIndex (*plugin, "Bass Echo 2"));
    EXPECT_EQ (plugin->ParameterValues().at ("eq_boost"), "0.6700");

    plugin->SelectProgram (ProgramIndex (*plugin, "Retro Reverb"));
    EXPECT_EQ (plugin->ParameterValues().at ("eq_boost"), "0.5800");

    // Going back to a program already picked once checks that a second request for it still loads.
    plugin->SelectProgram (ProgramIndex (*plugin, "Bass Echo 2"));
    EXPECT_EQ (plugin->ParameterValues().at ("eq_boost"), "0.6700");
}

TEST_P (HostedPluginTest, SelectingAProgramWhoseValuesThePluginHoldsAlreadySucceeds)
{
    const auto source = Load (GetParam());
    source->SelectProgram (ProgramIndex (*source, "Dub Reggae 1"));

    const auto plugin = Load (GetParam());
    plugin->LoadState (source->SaveState());
    plugin->Settle(); // a request right after a restore would count as the host's echo
    const auto loaded = plugin->ParameterValues();

    EXPECT_NO_THROW (plugin->SelectProgram (ProgramIndex (*plugin, "Dub Reggae 1")));
    // Picking the program whose values the instance already holds must leave every value as the
    // restore left it.
    EXPECT_EQ (plugin->ParameterValues(), loaded);
}

TEST (Vst3ProgramParameterTest, MovingTheProgramParameterLoadsThatProgram)
{
    const auto plugin = Load (vst3Bundle);
    auto* program = plugin->FindParameter (juce::String (0x70727374)); // 'prst'
    ASSERT_NE (program, nullptr);
    ASSERT_EQ (program->getName (1024), "Program");

    plugin->Settle();
    // With 15 programs spread over 0 to 1 in 14 steps, 12/14 picks program 12, Signal Delay 1
    // Beat, whose mix 1.00, feedback 0.0000 and time_a 0.1960 are checked below.
    plugin->SetParameter (*program, 12.0f / 14.0f);

    const auto values = plugin->ParameterValues();
    EXPECT_EQ (values.at ("mix"), "1.0000");
    EXPECT_EQ (values.at ("feedback"), "0.0000");
    EXPECT_EQ (values.at ("time_a"), "0.1960");
    EXPECT_EQ (plugin->Instance().getCurrentProgram(), 12);
}

TEST (StateAcrossFormatsTest, StateSavedThroughVst3LoadsThroughLv2AndBack)
{
    const auto vst3 = Load (vst3Bundle);
    vst3->SelectProgram (ProgramIndex (*vst3, "Haunted House"));
    vst3->SetParameter (*vst3->FindParameter ("chorus"), 0.25f);
    // Taken after both the program and the chorus change, so the round trip must carry an edit as
    // well as a program.
    const auto saved = vst3->ParameterValues();
    ASSERT_EQ (saved.at ("chorus"), "0.2500");

    const auto lv2 = Load (lv2Bundle);
    lv2->LoadState (vst3->SaveState());
    EXPECT_EQ (lv2->ParameterValues(), saved);

    const auto fresh = Load (vst3Bundle);
    // A new VST3 instance reads the LV2 save, closing the loop VST3 to LV2 to VST3 with the values
    // unchanged.
    fresh->LoadState (lv2->SaveState());
    EXPECT_EQ (fresh->ParameterValues(), saved);
}

TEST_P (HostedPluginTest, KnownValuesFollowPrograms)
{
    const auto plugin = Load (GetParam());
    plugin->SelectProgram (ProgramIndex (*plugin, "Spacy Modulator"));
    plugin->ProcessSilence (64); // an LV2 host hears of the program's values from the next block

    const auto feedback = HostIndex (*plugin, "feedback");
    // 0.82 is Spacy Modulator's feedback in the factory table.
    EXPECT_FLOAT_EQ (plugin->CurrentValue (feedback), 0.82f);

    plugin->SetParameter (*plugin->FindParameter ("feedback"), 0.125f);
    // A value the host sets itself shows at once, with no block in between.
    EXPECT_FLOAT_EQ (plugin->CurrentValue (feedback), 0.125f);
}

TEST (LayoutTest, Vst3TakesMonoAndLv2RefusesIt)
{
    const auto mono = Load (vst3Bundle, { 44100.0, 256, 1 });
    EXPECT_EQ (mono->Instance().getTotalNumInputChannels(), 1);
    EXPECT_EQ (mono->Instance().getTotalNumOutputChannels(), 1);

    // JUCE's LV2 plug-ins have fixed ports: stereo only.
    EXPECT_THROW (Load (lv2Bundle, { 44100.0, 256, 1 }), HostError);
}

TEST (LoadFailureTest, BundlesThatDoNotLoadAreReportedInOneLine)
{
    const auto folder = juce::File::createTempFile ("");
    // Creating the two empty bundles also makes `folder` a directory, so the second case meets a
    // real folder with neither extension.
    ASSERT_TRUE (folder.getChildFile ("empty.vst3").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("empty.lv2").createDirectory());

    struct Case
    {
        juce::File bundle;
        const char* message;
    };

    const Case cases[] {
        { folder.getChildFile ("missing.vst3"), "no plug-in bundle at" },
        { folder, "is neither a .vst3 nor a .lv2 bundle" },
        { folder.getChildFile ("empty.vst3"), "no plug-in found in" },
        { folder.getChildFile ("empty.lv2"), "no plug-in found in" },
    };

    // Every case must throw HostError; a constructor that returns counts as a failure.
    for (const auto& c : cases)
    {
        try
        {
            host::HostedPlugin plugin (c.bundle, {});
            ADD_FAILURE() << c.bundle.getFullPathName() << " loaded";
        }
        catch (const HostError& e)
        {
            const juce::String message (e.what());
            EXPECT_TRUE (message.contains (c.message)) << message;
            // The message must stay on one line, whatever the path in it.
            EXPECT_FALSE (message.containsChar ('\n')) << message;
        }
    }

    folder.deleteRecursively();
}

TEST_P (HostedPluginTest, AProgramOutsideTheListIsAnError)
{
    const auto plugin = Load (GetParam());
    // 15 is one past the last of programs 0 to 14, and -1 is one before the first.
    EXPECT_THROW (plugin->SelectProgram (15), HostError);
    EXPECT_THROW (plugin->SelectProgram (-1), HostError);
}

} // namespace
} // namespace halvex::test
