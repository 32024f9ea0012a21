// Peak memory of the console mode while one newsreader fetches a reply line
// of a gigabyte or a yEnc data line of 100 MB (ten newsreaders at once are
// in console_goals_bench.cpp). Varnel runs as a child process, "varnel /console",
// with its output going to a file and its settings in an empty temporary
// folder (so decoding is on, as by default); its VmHWM is read from
// /proc/PID/status once every transfer has ended.
//
// Options besides Google Benchmark's: --text_line_mb=N (default 1024) and
// --data_line_mb=N (default 100). Counters: peak_MB is the child's VmHWM,
// idle_MB its VmHWM before the transfers began, out_MB what one newsreader
// got, bytes_per_second the rate of all the server's reply bytes together.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_main.h"
#include "bench_replies.h"
#include "console_child.h"
#include "loopback_peer.h"

namespace varnel::test {
namespace {

std::size_t gTextLineMB = 1024;
std::size_t gDataLineMB = 100;

// One reply line of many megabytes: head, then a block of 1 MiB sent over
// and over (never held whole by the server either), then tail.
struct TLongLineReply {
    std::string Head;
    std::string Block;
    std::size_t Blocks;
    std::string Tail;

    std::size_t Size() const { return Head.size() + Block.size() * Blocks + Tail.size(); }
};

std::unique_ptr<TLoopbackNewsServer> ServerOfLongLine(const TLongLineReply& reply) {
    return std::make_unique<TLoopbackNewsServer>([&reply](TPeerSocket& s) {
        s.SendAll("200 bench\r\n");
        if (s.ReadUntil("\r\n", 60s).empty() || !s.SendAll(reply.Head)) return;
        for (std::size_t i = 0; i < reply.Blocks; ++i)
            if (!s.SendAll(reply.Block)) return;
        s.SendAll(reply.Tail);
        s.ReadToClose(60s);
    });
}

// Peak memory of the console while one newsreader fetches reply; minOut is
// what the newsreader must at least get for the transfer to count.
void RunLongLine(benchmark::State& state, const TLongLineReply& reply, std::size_t minOut) {
    auto server = ServerOfLongLine(reply);
    int localPort = UnusedPort();
    auto child = StartConsole(state, server->Port(), localPort);
    if (!child) return;
    long idleKB = child->StatusKB("VmHWM");
    std::size_t received = 0;
    for (auto _ : state) {
        TPeerSocket client = TPeerSocket::Connect(localPort);
        if (client.ReadUntil("\r\n").empty() || !client.SendAll("BODY\r\n")) break;
        received = client.CountUntil("\r\n.\r\n", 600s);
    }
    long peakKB = child->StatusKB("VmHWM");
    if (received < minOut) state.SkipWithError("the transfer through varnel did not complete");
    state.SetBytesProcessed(static_cast<std::int64_t>(reply.Size()) * state.iterations());
    state.counters["idle_MB"] = static_cast<double>(idleKB) / 1024.0;
    state.counters["out_MB"] = static_cast<double>(received) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakKB) / 1024.0;
}

// A text line of --text_line_mb MiB (default 1024) with no CR LF in it:
// passed on as it arrives.
void BM_ConsoleLongTextLine(benchmark::State& state) {
    TLongLineReply reply{"220 0 <bench@varnel> article\r\n", std::string(1 << 20, 'A'), gTextLineMB,
                         "\r\n.\r\n"};
    for (std::size_t i = 0; i < reply.Block.size(); i += 4099) reply.Block[i] = i % 3 == 0 ? '\r' : '\n';
    RunLongLine(state, reply, reply.Size());
}

// A yEnc file of --data_line_mb MiB (default 100) in one data line: decoded
// as it arrives.
void BM_ConsoleLongDataLine(benchmark::State& state) {
    std::string block(1 << 20, 'a');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + (i * 7) % 26);
    const std::size_t size = gDataLineMB << 20;
    TLongLineReply reply{
        "222 0 <bench@varnel> body\r\n=ybegin line=128 size=" + std::to_string(size) + " name=bench.bin\r\n",
        block, gDataLineMB, "\r\n=yend size=" + std::to_string(size) + "\r\n.\r\n"};
    // Decoded, the file grows by a third: UU is longer than yEnc.
    RunLongLine(state, reply, size * 4 / 3);
}

BENCHMARK(BM_ConsoleLongTextLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConsoleLongDataLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
    using namespace varnel::test;
    return RunBenchmarks(argc, argv, {{"--text_line_mb=", &gTextLineMB}, {"--data_line_mb=", &gDataLineMB}});
}
