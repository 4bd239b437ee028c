// Deliberate step, never run by the tests: writes the render references of RenderIdentityTest
// from this build's VST3 bundle, one line a case. Run it only for a change that is meant to be
// heard, and say so in the commit.
//   build/tests/host/halvex_write_render_references tests/host/references/vst3_renders.txt
#include "RenderCases.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace halvex::test::renders;
    if (argc != 2)
    {
        std::cerr << "usage: halvex_write_render_references FILE\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::ofstream file (argv[1]);
    for (int setting = heaviest; setting < 15; ++setting)
        for (const auto input : { Input::plain, Input::silenceThenPlay })
            for (const int blockSize : blockSizes)
                file << CaseName (setting, blockSize, input) << ' ' << std::hex << HashOf (Render (setting, blockSize, input))
                     << std::dec << '\n';
    return file.good() ? 0 : 1;
}
