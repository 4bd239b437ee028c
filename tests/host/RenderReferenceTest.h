#pragma once

// What the tests that hold a format's renders to the references share: the cases (every factory
// program and the heaviest setting, with either input), their names, and the check at every
// block size.
#include "RenderCases.h"

#include <gtest/gtest.h>

#include <tuple>

namespace halvex::test::renders
{
using RenderCase = std::tuple<int, Input>;

inline auto EveryRenderCase()
{
    return testing::Combine (testing::Range (heaviest, 15), testing::Values (Input::plain, Input::silenceThenPlay));
}

inline std::string RenderCaseName (const testing::TestParamInfo<RenderCase>& test)
{
    const int setting = std::get<0> (test.param);
    return (setting == heaviest ? std::string ("Heaviest") : "Program" + std::to_string (setting))
           + (std::get<1> (test.param) == Input::plain ? "Plain" : "SilenceThenPlay");
}

/** `render (setting, blockSize, input)` hashes as the references say, at every block size. */
template <typename Render>
void ExpectTheReferencesAtEveryBlockSize (int setting, Input input, Render&& render)
{
    static const auto references = ReadReferences (HALVEX_RENDER_REFERENCES);
    for (const int blockSize : blockSizes)
    {
        const auto name = CaseName (setting, blockSize, input);
        const auto reference = references.find (name);
        ASSERT_NE (reference, references.end()) << "no reference for " << name;
        EXPECT_EQ (HashText (render (setting, blockSize, input)), reference->second) << name;
    }
}
} // namespace halvex::test::renders
