// Throughput through the relay on loopback, console-like (no indicator row),
// against the same transfer straight from the loopback news server.
//
// Options besides Google Benchmark's: --article_mb=N, the article's file size
// in MB (default 200; smaller for profiling). Counters: bytes_per_second is
// the rate of the server's reply bytes (the yEnc input); cpu_s_per_GB the CPU
// seconds the relay's threads (or socat) spent per GB of them.
//
// The comparisons (...Vs...) run two paths in turns on one connection each,
// so a change in the machine's load hits both alike, and report both rates
// and their ratio: the relay against `socat -b65536` (a do-nothing relay
// with 64 KiB buffers, Debian's socat; skipped with a note when it is not
// installed), decoding off and on; the TLS relay against the plain one; a
// 100,000-line listing through the relay against the same straight from the
// server.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_replies.h"
#include "console_child.h"
#include "fetch_turns.h"
#include "loopback_peer.h"
#include "reference_relays.h"
#include "relay/listener.h"
#include "service/gui_handoff.h"
#include "tls_peer.h"

namespace varnel::test {
namespace {

// A listener without rows in front of a server: the console mode's relay path.
struct TRelay {
    TGuiHandoff Handoff;
    TTranscodeSnapshot Options;
    TListener Listener{Handoff, nullptr, Options};
    TRelay(int remotePort, bool decode, const std::string& caFile = {}) {
        Options.Store({.Decode = decode});
        TConnectionSettings settings{"127.0.0.1", remotePort, 0};
        settings.UseTls = !caFile.empty();
        settings.CaFile = caFile;
        Listener.SetConnectionSettings(settings);
        Listener.StartListening(0, true);
    }
};

// The reference: a relay that does nothing but copy, 4096 bytes a read, one
// thread per direction (what socat -b4096 does).
class TNullRelay {
public:
    explicit TNullRelay(int remotePort)
        : FListener([remotePort](TPeerSocket& client) {
              TPeerSocket server = TPeerSocket::Connect(remotePort);
              std::thread up([&] { Copy(client.Fd(), server.Fd()); });
              Copy(server.Fd(), client.Fd());
              ::shutdown(client.Fd(), SHUT_RDWR);
              ::shutdown(server.Fd(), SHUT_RDWR);
              up.join();
          }) {}
    int Port() const { return FListener.Port(); }

private:
    static void Copy(int from, int to) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (ssize_t sent = 0; sent < n;) {
                ssize_t m = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (m <= 0) return;
                sent += m;
            }
        }
        ::shutdown(to, SHUT_WR);
    }
    TLoopbackNewsServer FListener;
};

// CPU seconds used so far by the relay's threads in this process (they name
// themselves "varnel-..."), read from each thread's own CPU clock.
double RelayCpuSeconds() {
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with("varnel-")) continue;
        const unsigned tid = static_cast<unsigned>(std::stoul(task.path().filename().string()));
        // The kernel's per-thread scheduler clock: what pthread_getcpuclockid
        // gives, for a thread known only by its id.
        total += ClockSeconds(static_cast<clockid_t>((~tid << 3) | 6u));
    }
    return total;
}

double GigaBytes(std::size_t bytes, benchmark::IterationCount iterations) {
    return static_cast<double>(bytes) / 1e9 * static_cast<double>(iterations);
}

void Transfer(benchmark::State& state, const std::string& reply, int port,
              const std::function<double()>& cpuSeconds = {}, std::string_view command = "BODY\r\n") {
    TPeerSocket client = TPeerSocket::Connect(port);
    client.ReadUntil("\r\n", 10s);
    std::size_t received = 0;
    const double cpuBefore = cpuSeconds ? cpuSeconds() : 0;
    for (auto _ : state) {
        client.SendAll(command);
        received += client.CountUntil("\r\n.\r\n", 120s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(reply.size()) * state.iterations());
    state.counters["out_MB"] = static_cast<double>(received) / 1e6 / static_cast<double>(state.iterations());
    if (cpuSeconds)
        state.counters["cpu_s_per_GB"] =
            (cpuSeconds() - cpuBefore) / GigaBytes(reply.size(), state.iterations());
}

void BM_Direct_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    Transfer(state, Article(), server->Port());
}

void BM_Relay_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    TRelay relay(server->Port(), state.range(0) != 0);
    Transfer(state, Article(), relay.Listener.ListeningPort(), RelayCpuSeconds);
}

void BM_NullRelay_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    TNullRelay relay(server->Port());
    Transfer(state, Article(), relay.Port());
}

void BM_Socat_Yenc(benchmark::State& state) {
    if (!InstalledOrSkip(state, "socat", "socat")) return;
    auto server = ServerOf(Article());
    TSocatRelay relay(server->Port());
    Transfer(state, Article(), relay.Port(), [&relay] { return relay.CpuSeconds(); });
}

// The relay (decoding off or on) against socat -b65536 on the same article.
void BM_RelayVsSocat_Yenc(benchmark::State& state) {
    if (!InstalledOrSkip(state, "socat", "socat")) return;
    auto server = ServerOf(Article());
    TRelay relay(server->Port(), state.range(0) != 0);
    TSocatRelay socat(server->Port());
    TPath relayed("relay", relay.Listener.ListeningPort(), RelayCpuSeconds);
    TPath reference("socat", socat.Port(), [&socat] { return socat.CpuSeconds(); });
    CompareInTurns(state, Article().size(), {&relayed, &reference});
}

// The same article through the plain relay and through the TLS relay (a TLS
// server in front of the same script), decoding on.
void BM_TlsVsPlain_Yenc(benchmark::State& state) {
    auto plainServer = ServerOf(Article());
    TRelay plain(plainServer->Port(), true);
    TTempFolder folder;
    const std::string caFile = folder.Write("ca.pem", TTestCertificates::Get().CaPem);
    TTlsNewsServer tlsServer(ScriptOf(Article()), TTestCertificates::Get().Valid);
    TRelay tls(tlsServer.Port(), true, caFile);
    // Each relay's CPU is read while only it works, so both read all of them.
    TPath tlsPath("tls", tls.Listener.ListeningPort(), RelayCpuSeconds);
    TPath plainPath("plain", plain.Listener.ListeningPort(), RelayCpuSeconds);
    CompareInTurns(state, Article().size(), {&tlsPath, &plainPath});
}

void BM_Direct_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    Transfer(state, Listing(), server->Port(), {}, kListingCommand);
}

void BM_Relay_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    TRelay relay(server->Port(), true);
    Transfer(state, Listing(), relay.Listener.ListeningPort(), RelayCpuSeconds, kListingCommand);
}

void BM_RelayVsDirect_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    TRelay relay(server->Port(), true);
    TPath relayed("relay", relay.Listener.ListeningPort(), RelayCpuSeconds);
    TPath direct("direct", server->Port());
    CompareInTurns(state, Listing().size(), {&relayed, &direct}, kListingCommand);
}

// The round trip of 1000 small sequential commands, direct, through the
// relay and through socat -b65536, taking turns, so a change in the
// machine's load hits all alike. Counters: the median of each and what the
// relay and socat add to the direct median, in us.
void BM_AddedRoundTrip(benchmark::State& state) {
    if (!InstalledOrSkip(state, "socat", "socat")) return;
    static const std::string kReply = "111 20240101000000\r\n";
    constexpr int kCommands = 1000;
    auto server = ServerOf(kReply);
    TRelay relay(server->Port(), true);
    TSocatRelay socat(server->Port());
    TPeerSocket direct = TPeerSocket::Connect(server->Port());
    TPeerSocket relayed = TPeerSocket::Connect(relay.Listener.ListeningPort());
    TPeerSocket socatted = TPeerSocket::Connect(socat.Port());
    for (TPeerSocket* client : {&direct, &relayed, &socatted}) client->ReadUntil("\r\n");
    std::vector<double> directTimes, relayedTimes, socatTimes;
    auto roundTrip = [](TPeerSocket& client) {
        auto start = std::chrono::steady_clock::now();
        client.SendAll("DATE\r\n");
        client.ReadUntil("\r\n");
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            directTimes.push_back(roundTrip(direct));
            relayedTimes.push_back(roundTrip(relayed));
            socatTimes.push_back(roundTrip(socatted));
        }
    }
    const double directMedian = Median(directTimes);
    const double relayedMedian = Median(relayedTimes);
    const double socatMedian = Median(socatTimes);
    state.counters["direct_median_us"] = directMedian;
    state.counters["relay_median_us"] = relayedMedian;
    state.counters["socat_median_us"] = socatMedian;
    state.counters["added_median_us"] = relayedMedian - directMedian;
    state.counters["socat_added_median_us"] = socatMedian - directMedian;
}

// The relay with decoding off and on, three fetches each.
void DecodingOffAndOn(benchmark::internal::Benchmark* bench) {
    bench->ArgName("decode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_Direct_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NullRelay_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Socat_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Relay_Yenc)->Apply(DecodingOffAndOn);
BENCHMARK(BM_RelayVsSocat_Yenc)->Apply(DecodingOffAndOn);
BENCHMARK(BM_TlsVsPlain_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Direct_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Relay_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayVsDirect_Listing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_AddedRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
    return varnel::test::RunBenchmarks(argc, argv, {{"--article_mb=", &varnel::test::gArticleMB}});
}
