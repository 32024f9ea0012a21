/*
 * Times the same command over several relay paths in alternating order and turns the samples into
 * median counters. Each TPath holds one connection, greeted at construction, and records the wall
 * time of each fetch plus optional CPU time. CompareInTurns fetches once over every path in each
 * iteration and reverses the order every turn so that no path always goes first. It then reports
 * each path's MB/s, CPU seconds per GB and time relative to the first path.
 */
#include "fetch_turns.h"

#include <algorithm>
#include <chrono>

namespace varnel::test {

TPath::TPath(std::string name, int port, std::function<double()> cpuSeconds)
    : Name(std::move(name)), Client(TPeerSocket::Connect(port)), CpuSeconds(std::move(cpuSeconds)) {
    // Reading the greeting here means each fetch's count and timing start at its reply.
    Client.ReadUntil("\r\n", 10s);
}

bool TPath::Fetch(std::string_view command) {
    // CPU is sampled around the fetch, so the difference includes anything else the serving
    // process did meanwhile.
    const double cpuBefore = CpuSeconds ? CpuSeconds() : 0;
    const auto start = std::chrono::steady_clock::now();
    if (!Client.SendAll(command)) return false;
    const std::size_t received = Client.CountUntil("\r\n.\r\n", 300s);
    Seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (CpuSeconds) Cpu.push_back(CpuSeconds() - cpuBefore);
    // A failed send returns before any sample is pushed; an empty reply still adds a time sample
    // but reports failure.
    return received > 0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    // For an even count, the element placed at size/2 is averaged with the largest of the lower
    // half: {4,1,3,2} gives (3+2)/2 = 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void CompareInTurns(benchmark::State& state, std::size_t replyBytes, const std::vector<TPath*>& paths,
                    std::string_view command) {
    bool reversed = false;
    for (auto _ : state) {
        // A copy is reversed so that paths keeps its order, which the counters and ratios below
        // depend on.
        std::vector<TPath*> order(paths);
        if (reversed) std::reverse(order.begin(), order.end());
        reversed = !reversed;
        for (TPath* path : order) {
            if (!path->Fetch(command)) {
                state.SkipWithError((path->Name + ": the reply did not come whole").c_str());
                return;
            }
        }
    }
    const double megabytes = static_cast<double>(replyBytes) / 1e6;
    for (const TPath* path : paths) {
        std::vector<double> rates;
        for (double seconds : path->Seconds) rates.push_back(megabytes / seconds);
        state.counters[path->Name + "_MBps"] = Median(rates);
        if (!path->Cpu.empty()) {
            std::vector<double> perGB;
            // megabytes/1e3 is the reply size in GB, so 0.5 CPU seconds on a 250 MB reply gives 2
            // seconds per GB.
            for (double cpu : path->Cpu) perGB.push_back(cpu / (megabytes / 1e3));
            state.counters[path->Name + "_cpu_s_per_GB"] = Median(perGB);
        }
    }
    const TPath& first = *paths.front();
    for (std::size_t i = 1; i < paths.size(); ++i) {
        std::vector<double> ratios;
        // Samples from the same turn are paired, so each ratio compares fetches made back to back;
        // above 1 means the other path was slower than the first.
        for (std::size_t k = 0; k < first.Seconds.size(); ++k)
            ratios.push_back(paths[i]->Seconds[k] / first.Seconds[k]);
        state.counters[first.Name + "_to_" + paths[i]->Name] = Median(ratios);
    }
}

}  // namespace varnel::test
