// Throughput through the relay on loopback, console-like (no indicator row),
// against the same transfer straight from the loopback news server.
//
// Options besides Google Benchmark's: --article_mb=N, the article's file size
// in MB (default 200; smaller for profiling). Counters: bytes_per_second is
// the rate of the server's reply bytes (the yEnc input). BM_TlsVsPlain_Yenc
// runs the plain and the TLS relay (decoding on) in turns and reports
// tls_to_plain, the ratio of their rates.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_replies.h"
#include "loopback_peer.h"
#include "relay/gui_handoff.h"
#include "relay/listener.h"
#include "tls_peer.h"

namespace varnel::test {
namespace {

// A listener without rows in front of a server: the console mode's relay path.
struct TRelay {
    TGuiHandoff Handoff;
    TIndicatorOptions Options;
    TListener Listener{Handoff, nullptr, Options};
    TRelay(int remotePort, bool decode, const std::string& caFile = {}) {
        Options.Store({false, false, false, decode});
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

void Transfer(benchmark::State& state, const std::string& reply, int port) {
    TPeerSocket client = TPeerSocket::Connect(port);
    client.ReadUntil("\r\n");
    std::size_t received = 0;
    for (auto _ : state) {
        client.SendAll("BODY\r\n");
        received += client.CountUntil("\r\n.\r\n", 120s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(reply.size()) * state.iterations());
    state.counters["out_MB"] = static_cast<double>(received) / 1e6 / static_cast<double>(state.iterations());
}

std::size_t gArticleMB = 200;

const std::string& Article() {
    static const std::string article = YencArticle(gArticleMB << 20);
    return article;
}

const std::string& Listing() {
    static const std::string listing = TextListing(100000);
    return listing;
}

void BM_Direct_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    Transfer(state, Article(), server->Port());
}

void BM_Relay_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    TRelay relay(server->Port(), state.range(0) != 0);
    Transfer(state, Article(), relay.Listener.ListeningPort());
}

void BM_NullRelay_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    TNullRelay relay(server->Port());
    Transfer(state, Article(), relay.Port());
}

// The same article through the plain relay and through the TLS relay (a TLS
// server in front of the same script), decoding on, taking turns so a change
// in the machine's load hits both alike.
void BM_TlsVsPlain_Yenc(benchmark::State& state) {
    auto plainServer = ServerOf(Article());
    TRelay plain(plainServer->Port(), true);
    TTempFolder folder;
    const std::string caFile = folder.Write("ca.pem", TTestCertificates::Get().CaPem);
    TTlsNewsServer tlsServer(ScriptOf(Article()), TTestCertificates::Get().Valid);
    TRelay tls(tlsServer.Port(), true, caFile);
    TPeerSocket plainClient = TPeerSocket::Connect(plain.Listener.ListeningPort());
    TPeerSocket tlsClient = TPeerSocket::Connect(tls.Listener.ListeningPort());
    plainClient.ReadUntil("\r\n");
    tlsClient.ReadUntil("\r\n", 10s);
    double plainSeconds = 0, tlsSeconds = 0;
    auto timed = [](TPeerSocket& client) {
        auto start = std::chrono::steady_clock::now();
        client.SendAll("BODY\r\n");
        client.CountUntil("\r\n.\r\n", 120s);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        plainSeconds += timed(plainClient);
        tlsSeconds += timed(tlsClient);
    }
    const double megabytes =
        static_cast<double>(Article().size()) / 1e6 * static_cast<double>(state.iterations());
    state.counters["plain_MBps"] = megabytes / plainSeconds;
    state.counters["tls_MBps"] = megabytes / tlsSeconds;
    state.counters["tls_to_plain"] = plainSeconds / tlsSeconds;
}

void BM_Direct_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    Transfer(state, Listing(), server->Port());
}

void BM_Relay_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    TRelay relay(server->Port(), true);
    Transfer(state, Listing(), relay.Listener.ListeningPort());
}

double MedianMicroseconds(std::vector<double>& times) {
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// The round trip of 1000 small sequential commands, direct and through the
// relay taking turns, so a change in the machine's load hits both alike.
// Counters: the median of each and the added median (relay - direct), in us.
void BM_AddedRoundTrip(benchmark::State& state) {
    static const std::string reply = "111 20240101000000\r\n.\r\n";
    constexpr int kCommands = 1000;
    auto server = ServerOf(reply);
    TRelay relay(server->Port(), true);
    TPeerSocket direct = TPeerSocket::Connect(server->Port());
    TPeerSocket relayed = TPeerSocket::Connect(relay.Listener.ListeningPort());
    direct.ReadUntil("\r\n");
    relayed.ReadUntil("\r\n");
    std::vector<double> directTimes, relayedTimes;
    auto roundTrip = [](TPeerSocket& client) {
        auto start = std::chrono::steady_clock::now();
        client.SendAll("DATE\r\n");
        client.ReadUntil("\r\n.\r\n");
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            directTimes.push_back(roundTrip(direct));
            relayedTimes.push_back(roundTrip(relayed));
        }
    }
    double directMedian = MedianMicroseconds(directTimes);
    double relayedMedian = MedianMicroseconds(relayedTimes);
    state.counters["direct_median_us"] = directMedian;
    state.counters["relay_median_us"] = relayedMedian;
    state.counters["added_median_us"] = relayedMedian - directMedian;
}

BENCHMARK(BM_Direct_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NullRelay_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Relay_Yenc)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_TlsVsPlain_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Direct_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Relay_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddedRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
    return varnel::test::RunBenchmarks(argc, argv, {{"--article_mb=", &varnel::test::gArticleMB}});
}
