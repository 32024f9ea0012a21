// Peak memory of the console mode while ten newsreaders each fetch a 100 MB
// yEnc article at once, and while one fetches a reply line of a gigabyte or
// a yEnc data line of 100 MB. Varnel runs as a child process, "varnel /console",
// with its output going to a file and its settings in an empty temporary
// folder (so decoding is on, as by default); its VmHWM is read from
// /proc/PID/status once every transfer has ended.
//
// Options besides Google Benchmark's: --article_mb=N (default 100),
// --connections=N (default 10), --text_line_mb=N (default 1024) and
// --data_line_mb=N (default 100). Counters: peak_MB is the child's VmHWM,
// idle_MB its VmHWM before the transfers began, out_MB what one newsreader
// got, bytes_per_second the rate of all the server's reply bytes together.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_replies.h"
#include "loopback_peer.h"

extern char** environ;

namespace varnel::test {
namespace {

std::size_t gArticleMB = 100;
std::size_t gConnections = 10;
std::size_t gTextLineMB = 1024;
std::size_t gDataLineMB = 100;

// "varnel /console" in a child process, stopped with SIGTERM and awaited by
// the destructor. Owns the child and its temporary folder.
class TConsoleChild {
public:
    TConsoleChild(int remotePort, int localPort) {
        FFolder = std::filesystem::temp_directory_path() / ("varnel-membench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
        std::string out = (FFolder / "console.out").string();
        std::vector<std::string> args = {VARNEL_BINARY, "/console", "/address:127.0.0.1",
                                         "/rport:" + std::to_string(remotePort),
                                         "/lport:" + std::to_string(localPort)};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The child's settings live in the temporary folder, never the user's.
        std::string config = "XDG_CONFIG_HOME=" + FFolder.string();
        std::vector<char*> env = {config.data()};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*e);
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int failed = posix_spawn(&FPid, VARNEL_BINARY, &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            std::filesystem::remove_all(FFolder);
            throw std::runtime_error("cannot start " + std::string(VARNEL_BINARY));
        }
    }
    ~TConsoleChild() {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    TConsoleChild(const TConsoleChild&) = delete;
    TConsoleChild& operator=(const TConsoleChild&) = delete;

    // A "VmHWM"-style line of /proc/PID/status in kB, -1 when missing.
    long StatusKB(std::string_view field) const {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(std::string(field) + ":", 0) == 0)
                return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        return -1;
    }

    // Threads of the child with this name; all of them for an empty name.
    int ThreadsNamed(const std::string& name) const {
        int count = 0;
        std::error_code error;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(FPid) + "/task", error)) {
            std::ifstream comm(task.path() / "comm");
            std::string text;
            std::getline(comm, text);
            if (name.empty() || text == name) ++count;
        }
        return count;
    }

private:
    pid_t FPid = -1;
    std::filesystem::path FFolder;
};

// The child listens once a connection gets its greeting.
bool WaitListening(int port, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        TPeerSocket probe = TPeerSocket::Connect(port);
        if (probe.Fd() >= 0 && !probe.ReadUntil("\r\n", 2s).empty()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Starts "varnel /console" in front of server and waits until it listens.
// Null (the benchmark skipped) when it does not.
std::unique_ptr<TConsoleChild> StartConsole(benchmark::State& state, const TLoopbackNewsServer& server,
                                            int localPort) {
    auto child = std::make_unique<TConsoleChild>(server.Port(), localPort);
    if (!WaitListening(localPort, 10s)) {
        state.SkipWithError("varnel /console did not start listening");
        return nullptr;
    }
    // The probe's connection must be gone before more fit the limit.
    std::this_thread::sleep_for(200ms);
    return child;
}

void BM_ConsolePeakMemory(benchmark::State& state) {
    const std::string article = YencArticle((gArticleMB << 20));
    auto server = ServerOf(article);
    int localPort = UnusedPort();
    auto child = StartConsole(state, *server, localPort);
    if (!child) return;
    long idleKB = child->StatusKB("VmHWM");
    std::size_t complete = 0, total = 0;
    int relayThreads = 0, allThreads = 0;
    for (auto _ : state) {
        // The threads of the child while the transfers run: one per connection.
        std::atomic<bool> done{false};
        std::thread sampler([&] {
            while (!done) {
                relayThreads = std::max(relayThreads, child->ThreadsNamed("varnel-relay"));
                allThreads = std::max(allThreads, child->ThreadsNamed(""));
                std::this_thread::sleep_for(50ms);
            }
        });
        std::vector<std::size_t> received(gConnections, 0);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < gConnections; ++i)
            readers.emplace_back([&received, i, localPort] {
                TPeerSocket client = TPeerSocket::Connect(localPort);
                if (client.ReadUntil("\r\n").empty() || !client.SendAll("BODY\r\n")) return;
                received[i] = client.CountUntil("\r\n.\r\n", 300s);
            });
        for (auto& reader : readers) reader.join();
        done = true;
        sampler.join();
        // Decoded, the article grows by a third: UU is longer than yEnc.
        for (std::size_t bytes : received) complete += bytes > (gArticleMB << 20) * 4 / 3 ? 1 : 0;
        for (std::size_t bytes : received) total += bytes;
    }
    long peakKB = child->StatusKB("VmHWM");
    auto transfers = static_cast<std::int64_t>(gConnections) * state.iterations();
    if (static_cast<std::int64_t>(complete) != transfers)
        state.SkipWithError("a transfer through varnel did not complete");
    state.SetBytesProcessed(static_cast<std::int64_t>(article.size()) * transfers);
    state.counters["idle_MB"] = static_cast<double>(idleKB) / 1024.0;
    state.counters["out_MB"] = static_cast<double>(total) / 1e6 / static_cast<double>(transfers);
    state.counters["peak_MB"] = static_cast<double>(peakKB) / 1024.0;
    state.counters["relay_threads"] = relayThreads;
    state.counters["threads"] = allThreads;
}

BENCHMARK(BM_ConsolePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    auto child = StartConsole(state, *server, localPort);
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
    return RunBenchmarks(argc, argv,
                         {{"--article_mb=", &gArticleMB},
                          {"--connections=", &gConnections},
                          {"--text_line_mb=", &gTextLineMB},
                          {"--data_line_mb=", &gDataLineMB}});
}
