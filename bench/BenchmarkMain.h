#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace halvex::bench
{
/** What a benchmark program's main does once its rows are registered. */
inline int RunRegisteredBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/** Takes --compare-with=BUNDLE (another build's bundle, measured beside this one's) out of the
    arguments; empty without it. */
inline std::string TakeCompareWith (int& argc, char** argv)
{
    const std::string option ("--compare-with=");
    std::string bundle;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]).rfind (option, 0) == 0)
            bundle = std::string (argv[i]).substr (option.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return bundle;
}
} // namespace halvex::bench
