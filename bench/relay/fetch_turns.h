#pragma once

// Paths compared in turns: each iteration fetches the same reply once
// through every path, the order turning round from one iteration to the
// next, so a change in the machine's load hits all alike. What is reported
// are medians over the iterations.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_peer.h"

namespace varnel::test {

// One side of a comparison: a newsreader connection through one path, and
// the CPU clock of what serves it (none for the server alone).
struct TPath {
    std::string Name;
    TPeerSocket Client;
    std::function<double()> CpuSeconds;
    std::vector<double> Seconds;  // of each fetch
    std::vector<double> Cpu;      // of each fetch, where known

    TPath(std::string name, int port, std::function<double()> cpuSeconds = {});
    // One reply, up to its final "." line; false when it did not come whole.
    bool Fetch(std::string_view command);
};

// Fetches through every path once per iteration, in turns. Counters, with
// rates in MB/s of the server's reply (replyBytes): <name>_MBps, the median
// rate; <name>_cpu_s_per_GB, the median CPU seconds per GB where known;
// <first>_to_<other>, the median over the iterations of first's rate over
// other's.
void CompareInTurns(benchmark::State& state, std::size_t replyBytes, const std::vector<TPath*>& paths,
                    std::string_view command = "BODY\r\n");

double Median(std::vector<double> values);

}  // namespace varnel::test
