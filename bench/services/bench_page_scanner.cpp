// The daily page scanner on pages a hostile or broken site could send: a
// megabyte of opening tags once took seconds on the GUI thread.

#include <benchmark/benchmark.h>

#include <string>

#include "services/motd_page_scanner.h"

namespace varnel {
namespace {

constexpr std::size_t kPageBytes = 1024 * 1024;

std::string PageOf(const std::string& unit) {
    std::string page = "<html>";
    while (page.size() + unit.size() < kPageBytes) page += unit;
    return page + "</html>";
}

void ScanPage(benchmark::State& state, const std::string& unit) {
    const std::string page = PageOf(unit);
    for (auto _ : state) benchmark::DoNotOptimize(ScanMOTDPage(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

BENCHMARK_CAPTURE(ScanPage, OpeningParagraphs, std::string("<p>"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanPage, WholeParagraphs, std::string("<p>x</p>"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanPage, OpeningLinks, std::string("<a href=\"u\">"))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel

BENCHMARK_MAIN();
