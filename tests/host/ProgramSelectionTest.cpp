// Factory programs as a DAW's user picks them, through JUCE's VST3 and LV2 hosting of the built
// bundles: whatever the engine is doing, the program loads, and both the plug-in's saved
// settings and the host's view of every parameter hold it. A program request right after the
// host restored a state is the one exception: hosts echo their program parameter then.
#include "BundlePaths.h"
#include "FactoryProgramTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace halvex::test
{
namespace
{
constexpr int aFewFrames = 64;

class ProgramSelectionTest : public ::testing::TestWithParam<Bundle>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, ProgramSelectionTest, ::testing::Values (vst3Bundle, lv2Bundle), NameOfFormat);

const FactoryProgram& ProgramNamed (const juce::String& name)
{
    for (const auto& program : factoryPrograms)
        if (name == program.name)
            return program;

    throw std::runtime_error ("no factory program " + name.toStdString());
}

juce::String FourDecimals (float value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%.4f", (double) value);
    return text;
}

/** Picks a program from the host's list (whose order is the format's), as its user does. */
void Pick (host::HostedPlugin& plugin, const juce::String& name)
{
    auto& instance = plugin.Instance();
    const auto index = plugin.ProgramNames().indexOf (name);
    ASSERT_GE (index, 0) << name;

    // JUCE's VST3 wrapper passes a request on only when it names another program than the
    // current one; a user would pick the other program first, too.
    if (instance.getCurrentProgram() == index)
        instance.setCurrentProgram ((index + 1) % instance.getNumPrograms());

    instance.setCurrentProgram (index);
}

/** The plug-in's saved settings, by parameter ID, and the host's view of each of them. */
void ExpectSettings (host::HostedPlugin& plugin, const std::array<float, 16>& values, bool hostViewToo,
                     const std::string& when)
{
    const auto saved = plugin.ParameterValues();
    ASSERT_EQ (saved.size(), 16u) << when;

    for (size_t i = 0; i < parameterIds.size(); ++i)
        EXPECT_EQ (saved.at (parameterIds[i]), FourDecimals (values[i])) << when << ", saved " << parameterIds[i];

    if (! hostViewToo)
        return;

    // An LV2 host holds a choice by its position.
    const bool byPosition = plugin.Description().pluginFormatName == "LV2";
    int seen = 0;
    for (int h = 0; h < plugin.Instance().getParameters().size(); ++h)
    {
        const auto id = plugin.PluginParameterId (h);
        if (id.isEmpty())
            continue;

        const auto i = (size_t) std::distance (parameterIds.begin(),
                                               std::find_if (parameterIds.begin(), parameterIds.end(),
                                                             [&] (const char* known) { return id == known; }));
        ASSERT_LT (i, parameterIds.size()) << id;
        const auto hostView = plugin.CurrentValue (h);
        EXPECT_NEAR (byPosition ? AsAPosition (id, hostView) : hostView, byPosition ? AsAPosition (id, values[i]) : values[i], 1.0e-6)
            << when << ", host's view of " << id;
        ++seen;
    }
    EXPECT_EQ (seen, 16) << when;
}

/** At once the plug-in holds the settings; a VST3 host sees them at once too, an LV2 host from
    the plug-in's next block on (its only way to talk to the host). Plays that block. */
void ExpectHeldThroughTheNextBlock (host::HostedPlugin& plugin, const std::array<float, 16>& values,
                                    const std::string& when)
{
    const bool isVst3 = plugin.Description().pluginFormatName == "VST3";
    ExpectSettings (plugin, values, isVst3, when + ", at once");
    plugin.ProcessSilence (aFewFrames);
    ExpectSettings (plugin, values, true, when + ", after the next block");
}

std::array<float, 16> ValuesOf (const std::map<juce::String, juce::String>& saved)
{
    std::array<float, 16> values {};
    for (size_t i = 0; i < parameterIds.size(); ++i)
        values[i] = saved.at (parameterIds[i]).getFloatValue();
    return values;
}

/** A state that is no factory program: "Haunted House" with its chorus turned up. */
struct EditedState
{
    juce::MemoryBlock bytes;
    std::array<float, 16> values;
};

EditedState MakeEditedState (const Bundle& bundle)
{
    const auto source = Load (bundle);
    Pick (*source, "Haunted House");
    source->SetParameter (*source->FindParameter ("chorus"), 0.25f);
    source->Settle();
    return { source->SaveState(), ValuesOf (source->ParameterValues()) };
}

TEST_P (ProgramSelectionTest, EveryProgramLoadsAFewFramesAfterProcessingStarts)
{
    for (const auto& program : factoryPrograms)
    {
        const auto plugin = Load (GetParam());
        plugin->ProcessSilence (aFewFrames);
        Pick (*plugin, program.name);
        ExpectHeldThroughTheNextBlock (*plugin, program.values, program.name);
    }
}

TEST_P (ProgramSelectionTest, SteppingThroughTheListLoadsEachProgram)
{
    const auto plugin = Load (GetParam());
    plugin->ProcessSilence (aFewFrames);
    const auto names = plugin->ProgramNames();
    ASSERT_EQ (names.size(), 15);

    for (int step = 1; step <= names.size(); ++step)
    {
        const auto& name = names[step % names.size()];
        Pick (*plugin, name);
        ExpectHeldThroughTheNextBlock (*plugin, ProgramNamed (name).values, name.toStdString());
    }
}

TEST_P (ProgramSelectionTest, AProgramPickedWhileTheFiltersGlideLoads)
{
    const auto plugin = Load (GetParam());
    plugin->ProcessSilence (aFewFrames);

    // Its low-pass at 0 takes a third of a second to glide down from the default's 1.
    Pick (*plugin, "Bass Echo 2");
    plugin->ProcessSilence (aFewFrames);

    Pick (*plugin, "Hello Mr Spring Man");
    ExpectHeldThroughTheNextBlock (*plugin, ProgramNamed ("Hello Mr Spring Man").values, "mid-glide");
}

// LV2: JUCE's host applies the bundle's own preset with lilv's state API, as LV2 hosts do.
TEST_P (ProgramSelectionTest, AProgramPickedBeforeTheFirstBlockLoads)
{
    const auto plugin = Load (GetParam());
    Pick (*plugin, "Dub Reggae 1");
    ExpectHeldThroughTheNextBlock (*plugin, ProgramNamed ("Dub Reggae 1").values, "before the first block");
}

TEST_P (ProgramSelectionTest, TheHostSeesARestoredStateFromTheNextBlockOn)
{
    const auto edited = MakeEditedState (GetParam());
    ASSERT_FLOAT_EQ (edited.values[14], 0.25f); // chorus

    const auto plugin = Load (GetParam());
    plugin->ProcessSilence (aFewFrames);
    Pick (*plugin, "Warm Overdrive");
    plugin->ProcessSilence (aFewFrames);

    plugin->LoadState (edited.bytes);
    plugin->ProcessSilence (aFewFrames);
    ExpectSettings (*plugin, edited.values, true, "after a restore");
}

TEST (Vst3ProgramEchoTest, AProgramRequestRightAfterARestoreKeepsTheRestoredSettings)
{
    const auto edited = MakeEditedState (vst3Bundle);
    const auto plugin = Load (vst3Bundle);
    plugin->ProcessSilence (aFewFrames);

    plugin->LoadState (edited.bytes);

    // The host echoes its program parameter, which still names the program picked before.
    auto* programParameter = plugin->FindParameter (juce::String (0x70727374)); // 'prst'
    ASSERT_NE (programParameter, nullptr);
    programParameter->setValueNotifyingHost (4.0f / 14.0f);
    ExpectHeldThroughTheNextBlock (*plugin, edited.values, "after the echo");

    // Once the restored state has played, the same request loads the program.
    Pick (*plugin, plugin->ProgramNames()[4]);
    ExpectHeldThroughTheNextBlock (*plugin, ProgramNamed (plugin->ProgramNames()[4]).values, "after a block");
}

TEST (Lv2PresetTest, APresetAppliedRightAfterARestoreLoads)
{
    // An LV2 host has no program parameter to echo: a preset it applies, it means.
    const auto edited = MakeEditedState (lv2Bundle);
    const auto plugin = Load (lv2Bundle);
    plugin->LoadState (edited.bytes);
    Pick (*plugin, "Dub Reggae 1");
    ExpectHeldThroughTheNextBlock (*plugin, ProgramNamed ("Dub Reggae 1").values, "preset after a restore");
}
} // namespace
} // namespace halvex::test
