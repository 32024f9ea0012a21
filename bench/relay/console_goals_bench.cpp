// The relay's goals, measured on the program as users run it: "varnel
// /console" as a child process (progress on, as the console shows it, its
// output going to a file), against the same loopback news server as the
// references, in turns (fetch_turns.h). One run prints every figure:
//
//   ConsoleVsSocat_Yenc/decode:0|1  the console against socat -b65536 on one
//                                   yEnc article, decoding off and on
//   ConsoleVsBaseline_Yenc          the console against another build of it
//                                   (VARNEL_BENCH_BASELINE), decoding on, in
//                                   15 turns: what a change costs
//   ConsoleMimeVsUU_Yenc            the console with Attachments as MIME
//                                   against itself with UU, on one yEnc
//                                   article fetched with ARTICLE
//   ConsoleTlsVsPlain_Yenc          the console over TLS against itself in
//                                   plain text, decoding on
//   ConsoleTlsVsStunnel_Yenc        the console over TLS against stunnel4 in
//                                   client mode (plain in, TLS out)
//   ConsoleVsSocat_Listing          a 100,000-line listing through the
//                                   console, through socat and direct
//   TranscoderVsSabyenc             the transcoder (decode, CRC, UU) against
//                                   sabyenc3's decode and CRC check on the
//                                   same articles, in a python3 child
//   ConsolePeakMemory               the console's peak RSS while ten
//                                   newsreaders each fetch a 100 MB article
//
// Options besides Google Benchmark's: --article_mb=N (default 200), the
// size of the article's file in MiB. Every comparison takes seven turns. Rates are MB/s of the server's reply
// (the yEnc input); cpu_s_per_GB the CPU seconds of the whole serving process per GB of it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_replies.h"
#include "console_child.h"
#include "fetch_turns.h"
#include "loopback_peer.h"
#include "reference_relays.h"
#include "relay/relay_constants.h"
#include "sabyenc_child.h"
#include "tls_peer.h"
#include "transcode/reply_transcoder.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

constexpr benchmark::IterationCount kPairs = 7;
std::size_t gMemoryArticleMB = 100;
std::size_t gConnections = 10;

void Pairs(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPairs);
}

void BM_ConsoleVsSocat_Yenc(benchmark::State& state) {
    if (!InstalledOrSkip(state, "socat", "socat")) return;
    const bool decode = state.range(0) != 0;
    auto server = ServerOf(Article());
    const int localPort = UnusedPort();
    auto console = StartConsole(state, server->Port(), localPort, decode ? "" : DecodingOffSettings());
    if (!console) return;
    TSocatRelay socat(server->Port());
    TPath varnel("console", localPort, [&console] { return console->CpuSeconds(); });
    TPath reference("socat", socat.Port(), [&socat] { return socat.CpuSeconds(); });
    CompareInTurns(state, Article().size(), {&varnel, &reference});
}

void BM_ConsoleVsBaseline_Yenc(benchmark::State& state) {
    const std::string baseline = BaselineBinary();
    if (baseline.empty()) {
        state.SkipWithError("VARNEL_BENCH_BASELINE names no build to compare with");
        return;
    }
    auto server = ServerOf(Article());
    const int localPort = UnusedPort();
    auto console = StartConsole(state, server->Port(), localPort);
    if (!console) return;
    const int baselinePort = UnusedPort();  // once the first listens, never the same
    auto other = StartConsole(state, server->Port(), baselinePort, {}, {}, baseline);
    if (!other) return;
    TPath varnel("console", localPort, [&console] { return console->CpuSeconds(); });
    TPath reference("baseline", baselinePort, [&other] { return other->CpuSeconds(); });
    CompareInTurns(state, Article().size(), {&varnel, &reference});
}

// The benchmark article as an ARTICLE reply with a header whose subject
// says yEnc: with Attachments as MIME, a multipart article of one base64
// attachment.
const std::string& MimeArticle() {
    static const std::string kArticle = [] {
        const std::string& body = Article();
        return "220 0 <bench@varnel> article\r\nFrom: bench@varnel\r\nSubject: \"bench.bin\" yEnc (1/1)\r\n"
               "Message-ID: <bench@varnel>\r\n\r\n" +
               body.substr(body.find("\r\n") + 2);
    }();
    return kArticle;
}

void BM_ConsoleMimeVsUU_Yenc(benchmark::State& state) {
    auto server = ServerOf(MimeArticle());
    const int mimePort = UnusedPort(), uuPort = UnusedPort();
    auto mime = StartConsole(state, server->Port(), mimePort, "", {"/mime"});
    if (!mime) return;
    auto uu = StartConsole(state, server->Port(), uuPort, "", {"/mime:off"});
    if (!uu) return;
    TPath mimePath("mime", mimePort, [&mime] { return mime->CpuSeconds(); });
    TPath uuPath("uu", uuPort, [&uu] { return uu->CpuSeconds(); });
    CompareInTurns(state, MimeArticle().size(), {&mimePath, &uuPath}, "ARTICLE\r\n");
}

// The test CA's file and a TLS news server that sends the article itself.
struct TTlsArticleServer {
    TTempFolder Folder;
    std::string CaFile = Folder.Write("ca.pem", TTestCertificates::Get().CaPem);
    TTlsNewsServer Server{nullptr, TTestCertificates::Get().Valid, {.Reply = &Article()}};
};

std::vector<std::string> TlsArgs(const std::string& caFile) {
    return {"/tls", "/cafile:" + caFile};
}

void BM_ConsoleTlsVsPlain_Yenc(benchmark::State& state) {
    auto plainServer = ServerOf(Article());
    TTlsArticleServer tlsServer;
    const int plainPort = UnusedPort(), tlsPort = UnusedPort();
    auto plain = StartConsole(state, plainServer->Port(), plainPort);
    if (!plain) return;
    auto tls = StartConsole(state, tlsServer.Server.Port(), tlsPort, "", TlsArgs(tlsServer.CaFile));
    if (!tls) return;
    TPath tlsPath("tls", tlsPort, [&tls] { return tls->CpuSeconds(); });
    TPath plainPath("plain", plainPort, [&plain] { return plain->CpuSeconds(); });
    CompareInTurns(state, Article().size(), {&tlsPath, &plainPath});
}

void BM_ConsoleTlsVsStunnel_Yenc(benchmark::State& state) {
    if (!InstalledOrSkip(state, "stunnel4", "stunnel4")) return;
    TTlsArticleServer tlsServer;
    const int tlsPort = UnusedPort();
    auto tls = StartConsole(state, tlsServer.Server.Port(), tlsPort, "", TlsArgs(tlsServer.CaFile));
    if (!tls) return;
    TStunnelClient stunnel(tlsServer.Server.Port(), tlsServer.CaFile);
    if (!stunnel.Listening()) {
        state.SkipWithError("stunnel4 did not start listening");
        return;
    }
    TPath tlsPath("tls", tlsPort, [&tls] { return tls->CpuSeconds(); });
    TPath reference("stunnel", stunnel.Port(), [&stunnel] { return stunnel.CpuSeconds(); });
    CompareInTurns(state, Article().size(), {&tlsPath, &reference});
}

void BM_ConsoleVsSocat_Listing(benchmark::State& state) {
    if (!InstalledOrSkip(state, "socat", "socat")) return;
    auto server = ServerOf(Listing());
    const int localPort = UnusedPort();
    auto console = StartConsole(state, server->Port(), localPort);
    if (!console) return;
    TSocatRelay socat(server->Port());
    TPath varnel("console", localPort, [&console] { return console->CpuSeconds(); });
    TPath reference("socat", socat.Port(), [&socat] { return socat.CpuSeconds(); });
    TPath direct("direct", server->Port());
    CompareInTurns(state, Listing().size(), {&varnel, &reference, &direct}, kListingCommand);
}

// A 64 MiB file of random bytes posted in parts of 768,000 bytes (a common
// part size), each article as the server sends it.
std::vector<std::string> PostedArticles() {
    constexpr std::size_t kFileBytes = 64 << 20, kPartBytes = 768000;
    std::mt19937_64 random(2026);
    std::string file(kFileBytes, '\0');
    for (std::size_t i = 0; i < file.size(); i += 8) {
        const std::uint64_t word = random();
        for (std::size_t k = 0; k < 8; ++k) file[i + k] = static_cast<char>(word >> (8 * k));
    }
    std::vector<std::string> articles;
    for (const TArticle& lines : YEncPost(file, "bench.bin", (kFileBytes + kPartBytes - 1) / kPartBytes)) {
        std::string article = "222 0 <" + std::to_string(articles.size()) + "@bench> body\r\n";
        for (const std::string& line : lines) article.append(line).append("\r\n");
        articles.push_back(std::move(article));
    }
    return articles;
}

// Seconds for one pass of the transcoder over the articles, fed in reads of
// the relay's size and its text taken away after each, as the relay does.
double TranscoderPass(const std::vector<std::string>& articles, std::string& out) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& article : articles) {
        for (std::size_t at = 0; at < article.size(); at += kServerReadSize) {
            transcoder.Feed(std::string_view(article).substr(at, kServerReadSize), out);
            benchmark::DoNotOptimize(out.data());
            out.clear();
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TranscoderVsSabyenc(benchmark::State& state) {
    const std::vector<std::string> articles = PostedArticles();
    std::size_t bytes = 0;
    for (const std::string& article : articles) bytes += article.size();
    TSabyencChild sabyenc(articles, kServerReadSize);
    if (!sabyenc.Running()) {
        state.SkipWithError(sabyenc.Problem().c_str());
        return;
    }
    std::string out;
    TranscoderPass(articles, out);  // the buffers take their size
    std::vector<double> ours, theirs, ratios;
    bool reversed = false;
    for (auto _ : state) {
        double varnel = 0, reference = 0;
        if (reversed) reference = sabyenc.Pass();
        varnel = TranscoderPass(articles, out);
        if (!reversed) reference = sabyenc.Pass();
        reversed = !reversed;
        if (reference <= 0) {
            state.SkipWithError("sabyenc3 failed or found a CRC mismatch");
            return;
        }
        ours.push_back(static_cast<double>(bytes) / 1e6 / varnel);
        theirs.push_back(static_cast<double>(bytes) / 1e6 / reference);
        ratios.push_back(reference / varnel);
    }
    state.counters["transcoder_MBps"] = Median(ours);
    state.counters["sabyenc_MBps"] = Median(theirs);
    state.counters["transcoder_to_sabyenc"] = Median(ratios);
    state.SetLabel("sabyenc3 " + sabyenc.Simd());
}

// Ten newsreaders each fetch a 100 MB article at once. Counters: peak_MB is
// the child's VmHWM, idle_MB its VmHWM before the transfers began, out_MB
// what one newsreader got, bytes_per_second the rate of all the server's
// reply bytes together.
void BM_ConsolePeakMemory(benchmark::State& state) {
    const std::string article = YencArticle((gMemoryArticleMB << 20));
    auto server = ServerOf(article);
    int localPort = UnusedPort();
    auto child = StartConsole(state, server->Port(), localPort);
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
        for (std::size_t bytes : received) complete += bytes > (gMemoryArticleMB << 20) * 4 / 3 ? 1 : 0;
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

BENCHMARK(BM_ConsoleVsSocat_Yenc)->ArgName("decode")->Arg(0)->Arg(1)->Apply(Pairs);
BENCHMARK(BM_ConsoleVsBaseline_Yenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_ConsoleMimeVsUU_Yenc)->Apply(Pairs);
BENCHMARK(BM_ConsoleTlsVsPlain_Yenc)->Apply(Pairs);
BENCHMARK(BM_ConsoleTlsVsStunnel_Yenc)->Apply(Pairs);
BENCHMARK(BM_ConsoleVsSocat_Listing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);
BENCHMARK(BM_TranscoderVsSabyenc)->Apply(Pairs);
BENCHMARK(BM_ConsolePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
    using namespace varnel::test;
    return RunBenchmarks(argc, argv, {{"--article_mb=", &gArticleMB}, {"--connections=", &gConnections}});
}
