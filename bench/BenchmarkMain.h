#pragma once

#include <benchmark/benchmark.h>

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
} // namespace halvex::bench
