#pragma once

// The main of the relay benchmarks: Google Benchmark with a few numeric
// options of the program's own ("--article_mb=N"), taken out of argv first.

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace varnel::test {

struct TBenchOption {
    std::string_view Name;  // with the leading "--" and the trailing "="
    std::size_t* Value;
};

int RunBenchmarks(int argc, char** argv, std::initializer_list<TBenchOption> options);

}  // namespace varnel::test
