// Fill servers that are not simply there: one behind TLS (trusted or not),
// one too slow for its budgets, one that sends what no server sends, and
// one that ten newsreaders need at once.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fill_rig.h"
#include "tls_peer.h"
#include "tls_setup.h"

namespace varnel::test {
namespace {

const std::string kDate = "111 20240101000000\r\n";
const std::string k430 = "430 no such article\r\n";

// The article as the newsreader gets it, with the DATE reply behind it.
std::string FetchWithDate(TRelayHarness& relay) {
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    if (!reader.SendAll("ARTICLE <a@b>\r\nDATE\r\n")) return "not sent";
    return reader.ReadUntil(kDate, 10s);
}

// The lines of the activity log, once every connection has ended.
std::vector<std::string> LogLines(TRelayHarness& relay) {
    if (!relay.WaitRows(0)) return {"rows never went"};
    return relay.Strip().Figures().ActivityLines;
}

bool IsFilledArticle(const std::string& reply) {
    return reply.starts_with("220 0 <a@b>\r\n") && reply.find("begin 644 a.bin") != std::string::npos &&
           reply.ends_with("\r\n.\r\n" + kDate);
}

// A TLS fill server checked as the main server is: trusted through the CA
// file it gives the article; one whose certificate nothing vouches for is
// skipped, the 430 going through and a line saying why.
TEST(RelayFillPeers, TlsFillServerIsUsedOnlyWhenItsCertificateIsTrusted) {
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "self-signed");
        TTempFolder folder;
        const std::string caFile = folder.Write("ca.pem", TTestCertificates::Get().CaPem);
        TFillRig rig;
        const TTestCertificate& certificate =
            trusted ? TTestCertificates::Get().Valid : TTestCertificates::Get().SelfSigned;
        TTlsNewsServer fill([&](TPeerSocket& s) { rig.FillScript.Serve(s); }, certificate);
        TRelayHarness relay(rig.Settings({.Host = "127.0.0.1",
                                          .Port = fill.Port(),
                                          .UseTls = true,
                                          .CaFile = caFile,
                                          .User = "me",
                                          .Password = kFillPassword}));
        const std::string got = FetchWithDate(relay);
        if (trusted) {
            EXPECT_TRUE(IsFilledArticle(got)) << got;
            EXPECT_EQ(fill.Handshakes(), 1);
            continue;
        }
        EXPECT_EQ(got, k430 + kDate);
        EXPECT_EQ(rig.FillScript.Asked, 0);
        const auto lines = LogLines(relay);
        const std::string place = "fill server 127.0.0.1:" + std::to_string(fill.Port()) + ": ";
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
            return line.starts_with(place) && line.find("certificate") != std::string::npos &&
                   line.ends_with("; skipped for 10 minutes");
        })) << ::testing::PrintToString(lines);
    }
}

// Budgets made short: a fill server that never greets costs the time to be
// ready, one that never answers the time to the first byte; each then
// gives the 430, and says which budget it overran.
TEST(RelayFillPeers, AStallingFillServerGivesThe430AtItsBudget) {
    struct TCase {
        const char* Name;
        bool Greets;
        const char* Said;
    };
    const TFillTimes times{.Ready = 300ms, .FirstByte = 400ms};
    for (const TCase& row : {TCase{"never greets", false, "not ready in time"},
                             TCase{"never answers", true, "no reply in time"}}) {
        SCOPED_TRACE(row.Name);
        std::promise<void> answer;
        TFillRig rig;
        rig.FillScript.Greets = row.Greets;
        rig.FillScript.Gate = answer.get_future().share();
        {
            TRelayHarness relay(rig.Settings({.Host = "127.0.0.1", .Port = rig.Fill.Port()}, times));
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(FetchWithDate(relay), k430 + kDate);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_GE(took, row.Greets ? times.FirstByte : times.Ready);
            EXPECT_LT(took, 5s);
            EXPECT_TRUE(AnyLineHas(LogLines(relay), row.Said));
        }
        answer.set_value();
    }
}

// What no server sends: a status line past the line limit is refused (the
// 430 goes through); bytes after the article's "." line are never passed
// on, and that connection is not asked again.
TEST(RelayFillPeers, AHostileFillServersRepliesLoseNothingAndHangNothing) {
    {
        TFillRig rig;
        rig.FillScript.Found = "220 0 <a@b> " + std::string(TFillConnection::kLineLimit, 'x');
        TRelayHarness relay(rig.Settings(rig.Fill.Port()));
        EXPECT_EQ(FetchWithDate(relay), k430 + kDate);
        EXPECT_TRUE(AnyLineHas(LogLines(relay), "a reply line longer than 512 bytes"));
    }
    TFillRig rig;
    rig.FillScript.Trailer = "223 0 <x@y>\r\n";
    TRelayHarness relay(rig.Settings(rig.Fill.Port()));
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\nDATE\r\n"));
        const std::string got = reader.ReadUntil(kDate, 10s);
        EXPECT_TRUE(IsFilledArticle(got)) << got;
        EXPECT_EQ(got.find("<x@y>"), std::string::npos);
        EXPECT_EQ(rig.Fill.Accepted(), round);  // a new connection each time
    }
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

// Ten newsreaders missing an article at once: the fill server never has
// more connections than its limit, each newsreader gets the article or,
// past the limit, the 430, and no thread is started for a fill connection.
TEST(RelayFillPeers, TenNewsreadersFillingAtOnceStayWithinTheServersLimit) {
    constexpr int kReaders = 10;
    for (const int limit : {kReaders, 3}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::promise<void> answer;
        TFillRig rig;
        rig.FillScript.Gate = answer.get_future().share();
        TRelayHarness relay(
            rig.Settings({.Host = "127.0.0.1", .Port = rig.Fill.Port(), .Connections = limit}));
        std::vector<TPeerSocket> readers;
        for (int i = 0; i < kReaders; ++i) {
            readers.push_back(relay.Connect());
            ASSERT_EQ(readers.back().ReadUntil("\r\n"), "200 loopback news\r\n");
        }
        const int before = ThreadCount();
        for (TPeerSocket& reader : readers) ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\nDATE\r\n"));
        ASSERT_TRUE(WaitFor([&] { return rig.FillScript.Asked == limit; }));
        // Every fill session is under way: one thread each on the fill
        // server's side, none on the relay's but the name lookups', which
        // may still be ending.
        EXPECT_LE(ThreadCount(), before + limit + kNameLookupLimit);
        answer.set_value();
        int filled = 0;
        for (TPeerSocket& reader : readers) {
            const std::string got = reader.ReadUntil(kDate, 10s);
            if (IsFilledArticle(got))
                ++filled;
            else
                EXPECT_EQ(got, k430 + kDate);
        }
        EXPECT_EQ(filled, limit);
        EXPECT_EQ(rig.FillScript.Peak, limit);
        EXPECT_EQ(rig.Fill.Accepted(), limit);
        EXPECT_EQ(rig.FillServers->Filled(), static_cast<std::uint64_t>(limit));
        readers.clear();
        EXPECT_TRUE(WaitFor([&] { return rig.FillServers->Open(0) == 0; }));
    }
}

}  // namespace
}  // namespace varnel::test
