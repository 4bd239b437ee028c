#pragma once

#include "../host/FactoryProgramTable.h"

#include <ClapHost.h>

#include <gtest/gtest.h>

#include <cmath>

namespace halvex::test
{

inline const std::string clapFile { HALVEX_CLAP_FILE };

/** The plug-in's parameter as a CLAP host numbers it: its place in the list. */
inline clap_id ClapIdOf (const juce::String& id)
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (id == parameterIds[i])
            return (clap_id) i;
    throw std::runtime_error ("no parameter " + id.toStdString());
}

/** A normalised value as the CLAP host gives it: a choice by its position. */
inline double ClapValueOf (const juce::String& id, float normalised)
{
    const int positions = ChoicePositionsOf (id);
    return positions == 0 ? (double) normalised : (double) std::lround ((float) (positions - 1) * normalised);
}

/** Every one of the host's calls the plug-in made on a thread the documentation does not allow. */
inline ::testing::AssertionResult NoCallOnTheWrongThread (clap_host::ClapHost& host)
{
    if (host.Seen().onWrongThread == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << host.Seen().onWrongThread << " calls on the wrong thread, the last " << host.Seen().lastWrongCall;
}

} // namespace halvex::test
