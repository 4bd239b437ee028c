// Rewrites the factory-program references: halvex_write_engine_references <file>
// Run it only when a change of sound is intended, and review the difference before committing.
#include "ProgramRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <fstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <references file>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<halvex::test::ProgramSummary> programs;
    for (int program = 0; program < 15; ++program)
        programs.push_back (halvex::test::RenderFactoryProgram (program));

    std::ofstream file (argv[1]);
    file << halvex::test::FormatReferences (programs);
    if (! file.good())
    {
        std::fprintf (stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
