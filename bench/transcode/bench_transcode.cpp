// Throughput of TranscodeLine over a large single-part yEnc article and over a
// text-only reply, beside the plain scalar yardstick, and of Feed over the
// same replies in reads of the relay's size, with the heap allocations per
// line in the steady state. The label names the vector
// instructions the transcoder picked on this processor.
//
//   cmake --build build --target bench_transcode && build/bench/transcode/bench_transcode

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "base/simd_level.h"
#include "plain_scalar_transcoder.h"
#include "transcode/reply_transcoder.h"
#include "transcode/yenc_decode.h"
#include "yenc_writer.h"

namespace varnel::bench {
namespace {

constexpr std::size_t kFileBytes = 64 * 1024 * 1024;
// The relay hands its reply buffer to the newsreader about this often.
constexpr std::size_t kFlushBytes = 256 * 1024;

// Reply lines as the relay sees them: views into one receive buffer.
struct TReply {
    std::string Bytes;
    std::vector<std::string_view> Lines;
};

TReply Pack(const std::vector<std::string>& lines) {
    TReply reply;
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size();
    reply.Bytes.reserve(total);
    std::vector<std::size_t> starts;
    for (const auto& line : lines) {
        starts.push_back(reply.Bytes.size());
        reply.Bytes.append(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        reply.Lines.emplace_back(reply.Bytes.data() + starts[i], lines[i].size());
    }
    return reply;
}

const TReply& YEncArticle() {
    static const TReply kReply = [] {
        std::mt19937_64 random(2026);
        std::string file(kFileBytes, '\0');
        for (std::size_t i = 0; i < file.size(); i += 8) {
            const std::uint64_t word = random();
            for (std::size_t k = 0; k < 8; ++k) file[i + k] = static_cast<char>(word >> (8 * k));
        }
        return Pack(test::YEncPost(file, "bench.bin", 1).front());
    }();
    return kReply;
}

const TReply& TextReply() {
    static const TReply kReply = [] {
        std::vector<std::string> lines{"224 overview information follows"};
        for (int i = 0; i < 300000; ++i) {
            lines.push_back(
                std::to_string(100000 + i) +
                "\tRe: [ANN] a subject line of ordinary length\tPoster Name <poster@example.org>\t"
                "Sat, 1 Mar 2026 12:00:00 +0000\t<" +
                std::to_string(i) + "@news.example.org>\t\t2400\t40");
        }
        lines.emplace_back(".");
        return Pack(lines);
    }();
    return kReply;
}

// Runs the reply through transcoder once per iteration and reports input and
// output rates and the allocations per line after one warm-up pass.
template <typename Transcoder>
void RunReply(benchmark::State& state, const TReply& reply, Transcoder& transcoder) {
    std::string out;
    out.reserve(2 * kFlushBytes);
    std::uint64_t outBytes = 0;
    auto pass = [&] {
        for (std::string_view line : reply.Lines) {
            transcoder.TranscodeLine(line, out);
            if (out.size() >= kFlushBytes) {
                outBytes += out.size();
                out.clear();
            }
        }
        outBytes += out.size();
        out.clear();
    };
    pass();
    outBytes = 0;
    const std::uint64_t allocationsBefore = AllocationCount();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(out.data());
    }
    const std::uint64_t allocations = AllocationCount() - allocationsBefore;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.Bytes.size()));
    state.counters["out_bytes_per_second"] =
        benchmark::Counter(static_cast<double>(outBytes), benchmark::Counter::kIsRate);
    state.counters["allocs_per_line"] =
        static_cast<double>(allocations) /
        (static_cast<double>(state.iterations()) * static_cast<double>(reply.Lines.size()));
}

void BM_TranscodeLine_YEncArticle(benchmark::State& state) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions({.Decode = true, .CheckCrc = false});
    state.SetLabel(SimdLevelName(BestSimdLevel()));
    RunReply(state, YEncArticle(), transcoder);
}

void BM_PlainScalar_YEncArticle(benchmark::State& state) {
    TPlainScalarTranscoder transcoder;
    RunReply(state, YEncArticle(), transcoder);
}

void BM_TranscodeLine_TextReply(benchmark::State& state) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions({.Decode = true, .CheckCrc = true});
    RunReply(state, TextReply(), transcoder);
}

// The relay's path: the reply's bytes, CR LF and all, fed in reads of 4096,
// with the check of decoded parts on or off. header: sent before the reply's
// lines as an ARTICLE reply's, which the transcoder is told begins there.
void RunFeed(benchmark::State& state, const TReply& reply, const TTranscodeOptions& options,
             std::string_view header = {}) {
    std::string wire(header);
    wire.reserve(header.size() + reply.Bytes.size() + 2 * reply.Lines.size());
    for (std::string_view line : reply.Lines) {
        wire.append(line);
        wire.append("\r\n");
    }
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(options);
    std::string out;
    out.reserve(2 * kFlushBytes);
    constexpr std::size_t kReadSize = 4096;
    auto pass = [&] {
        if (!header.empty())
            transcoder.BeginArticle(TReplyTranscoder::TArticleReply::Article, "<bench@varnel>", {});
        for (std::size_t at = 0; at < wire.size(); at += kReadSize) {
            transcoder.Feed(std::string_view(wire).substr(at, kReadSize), out);
            out.clear();
        }
    };
    pass();
    const std::uint64_t allocationsBefore = AllocationCount();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(out.data());
    }
    const std::uint64_t allocations = AllocationCount() - allocationsBefore;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wire.size()));
    state.counters["allocs_per_line"] =
        static_cast<double>(allocations) /
        (static_cast<double>(state.iterations()) * static_cast<double>(reply.Lines.size()));
}

// Check on against off in the same run: the goal is at least 0.85 of the
// rate without the check.
void BM_Feed_YEncArticle(benchmark::State& state) {
    RunFeed(state, YEncArticle(), {.Decode = true, .CheckCrc = state.range(0) != 0});
}
void BM_Feed_TextReply(benchmark::State& state) {
    RunFeed(state, TextReply(), {.Decode = true, .CheckCrc = true});
}

// The article with a header whose subject says yEnc, written as UU and as
// MIME (one base64 attachment) in the same run, the check on: the goal is
// MIME within 10% of UU.
void BM_Feed_YEncArticleAs(benchmark::State& state) {
    const TAttachments attachments = state.range(0) != 0 ? TAttachments::Mime : TAttachments::UU;
    state.SetLabel(attachments == TAttachments::Mime ? "MIME" : "UU");
    RunFeed(state, YEncArticle(), {.Decode = true, .CheckCrc = true, .Attachments = attachments},
            "From: bench@varnel\r\nSubject: \"bench.bin\" yEnc (1/1)\r\nMessage-ID: <bench@varnel>\r\n\r\n");
}

// The yEnc decode alone at each vector level this processor has, over the
// article's data lines: what the decode costs inside the transcoder.
void BM_YEncDecode(benchmark::State& state) {
    const auto level = static_cast<TSimdLevel>(state.range(0));
    if (level > BestSimdLevel()) {
        state.SkipWithError("this processor lacks the level");
        return;
    }
    const TReply& reply = YEncArticle();
    std::vector<unsigned char> room(64 * 1024);
    std::size_t inBytes = 0;
    for (auto _ : state) {
        for (std::string_view line : reply.Lines) {
            if (line.starts_with("=y")) continue;
            const auto* src = reinterpret_cast<const unsigned char*>(line.data());
            benchmark::DoNotOptimize(YEncDecode(level, src, src + line.size(), room.data()));
            inBytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(inBytes));
    state.SetLabel(SimdLevelName(level));
}

BENCHMARK(BM_YEncDecode)
    ->Unit(benchmark::kMillisecond)
    ->DenseRange(static_cast<int>(TSimdLevel::Scalar), static_cast<int>(TSimdLevel::Avx512));
BENCHMARK(BM_TranscodeLine_YEncArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScalar_YEncArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranscodeLine_TextReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Feed_YEncArticle)->ArgName("check")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Feed_TextReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Feed_YEncArticleAs)->ArgName("mime")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel::bench

BENCHMARK_MAIN();
