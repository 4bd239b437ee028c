// Deliberate step, never run by the tests: writes the render references of RenderIdentityTest
// from this build's VST3 bundle, one line a case. Run it only for a change that is meant to be
// heard, and say so in the commit.
//   build/tests/host/halvex_write_render_references tests/host/references/vst3_renders.txt [BUNDLE.vst3]
// BUNDLE: another build's VST3 bundle (one from before a change, say) in place of this build's.
#include "RenderCases.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace halvex::test::renders;
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: halvex_write_render_references FILE [BUNDLE.vst3]\n";
        return 2;
    }
    const std::string path = argc == 3 ? argv[2] : halvex::test::vst3Bundle.path;
    const halvex::test::Bundle bundle { "VST3", path.c_str() };

    const juce::ScopedJuceInitialiser_GUI juce;
    std::ofstream file (argv[1]);
    for (int setting = heaviest; setting < 15; ++setting)
        for (const auto input : { Input::plain, Input::silenceThenPlay })
            for (const int blockSize : blockSizes)
                file << CaseName (setting, blockSize, input) << ' ' << std::hex << HashOf (Render (setting, blockSize, input, bundle))
                     << std::dec << '\n';
    return file.good() ? 0 : 1;
}
