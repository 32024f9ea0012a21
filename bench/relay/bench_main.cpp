/*
 * Takes the program's own numeric options out of argv and stores each value through its pointer,
 * then passes the remaining arguments to Google Benchmark and runs the registered benchmarks.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <string>

namespace varnel::test {

int RunBenchmarks(int argc, char** argv, std::initializer_list<TBenchOption> options) {
    // argv[0] always stays, and kept is the next free slot as untaken arguments move left: "prog
    // --article_mb=50 --benchmark_filter=X" becomes "prog --benchmark_filter=X" with argc 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool taken = false;
        for (const TBenchOption& option : options)
            if (arg.starts_with(option.Name)) {
                *option.Value = std::stoul(std::string(arg.substr(option.Name.size())));
                taken = true;
            }
        if (!taken) argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace varnel::test
