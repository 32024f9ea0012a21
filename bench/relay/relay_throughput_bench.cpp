// Throughput through the relay on loopback, console-like (no indicator row),
// against the same transfer straight from the loopback news server.
//
// Arguments: the article's file size in MB (default 200). Counters: bytes_per_second
// is the rate of the server's reply bytes (the yEnc input).

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "gui_handoff.h"
#include "loopback_peer.h"
#include "proxy_server.h"

namespace varnel::test {
namespace {

// A yEnc article: header, =ybegin, 128-byte data lines, =yend, the final ".".
// The data lines are valid yEnc (no critical bytes, no leading '.').
std::string YencArticle(std::size_t fileBytes) {
    std::string line(128, 'a');
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + (i * 7) % 26);
    line += "\r\n";
    std::string article = "222 0 <bench@varnel> body\r\n=ybegin line=128 size=" + std::to_string(fileBytes) +
                          " name=bench.bin\r\n";
    std::size_t lines = fileBytes / 128;
    article.reserve(lines * line.size() + 256);
    for (std::size_t i = 0; i < lines; ++i) article += line;
    article += "=yend size=" + std::to_string(lines * 128) + "\r\n.\r\n";
    return article;
}

std::string TextListing(int lines) {
    std::string reply = "224 overview follows\r\n";
    for (int i = 0; i < lines; ++i)
        reply += std::to_string(100000 + i) +
                 "\tRe: a subject line of ordinary length\tposter@example.net\t"
                 "Mon, 1 Jan 2024 00:00:00 +0000\t<id" + std::to_string(i) + "@example.net>\t\t1234\t20\r\n";
    return reply + ".\r\n";
}

// The news server sends `reply` to every connection once it reads a line.
std::unique_ptr<TLoopbackNewsServer> ServerOf(const std::string& reply) {
    return std::make_unique<TLoopbackNewsServer>([&reply](TPeerSocket& s) {
        s.SendAll("200 bench\r\n");
        while (!s.ReadUntil("\r\n", 60s).empty()) s.SendAll(reply);
    });
}

// A listener without rows in front of a server: the console mode's relay path.
struct TRelay {
    TGuiHandoff Handoff;
    TIndicatorOptions Options;
    TProxyServer Proxy{Handoff, nullptr, Options};
    TRelay(int remotePort, bool decode) {
        Options.Store({false, false, false, decode});
        Proxy.SetConnectionSettings({"127.0.0.1", remotePort, 0});
        Proxy.StartListening(0, true);
    }
};

// The reference: a relay that does nothing but copy, 4096 bytes a read, one
// thread per direction (what socat -b4096 does).
class TNullRelay {
public:
    explicit TNullRelay(int remotePort)
        : FListener([this, remotePort](TPeerSocket& client) {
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

const std::string& Article() {
    static const std::string article = YencArticle(200u << 20);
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
    Transfer(state, Article(), relay.Proxy.ListeningPort());
}

void BM_NullRelay_Yenc(benchmark::State& state) {
    auto server = ServerOf(Article());
    TNullRelay relay(server->Port());
    Transfer(state, Article(), relay.Port());
}

void BM_Direct_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    Transfer(state, Listing(), server->Port());
}

void BM_Relay_Listing(benchmark::State& state) {
    auto server = ServerOf(Listing());
    TRelay relay(server->Port(), true);
    Transfer(state, Listing(), relay.Proxy.ListeningPort());
}

// Added round trip of one small command.
void BM_RoundTrip(benchmark::State& state) {
    static const std::string reply = "111 20240101000000\r\n.\r\n";
    auto server = ServerOf(reply);
    std::unique_ptr<TRelay> relay;
    int port = server->Port();
    if (state.range(0)) {
        relay = std::make_unique<TRelay>(port, true);
        port = relay->Proxy.ListeningPort();
    }
    TPeerSocket client = TPeerSocket::Connect(port);
    client.ReadUntil("\r\n");
    for (auto _ : state) {
        client.SendAll("DATE\r\n");
        client.ReadUntil("\r\n.\r\n");
    }
}

BENCHMARK(BM_Direct_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NullRelay_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Relay_Yenc)->ArgName("decode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Direct_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Relay_Listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->ArgName("relay")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);

}  // namespace
}  // namespace varnel::test

BENCHMARK_MAIN();
