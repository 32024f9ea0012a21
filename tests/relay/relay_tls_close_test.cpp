// How a TLS connection to the server ends: at once when its newsreader
// closes and no reply is owed, only after the last reply when one is, and
// with the reason when TLS itself fails.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "relay_fixture.h"
#include "tls_peer.h"
#include "tls_setup.h"

namespace varnel::test {
namespace {

// Newsreaders that close without QUIT: TLS has no half-close a server
// honours, so the server's connection used to stay for the drain limit,
// a ghost row each, while the quit question counted none.
TEST(RelayTlsClose, NewsreadersClosingWithoutQuitLeaveNoServerConnection) {
    TTlsSetup tls;
    TTlsNewsServer server(GreetThenAnswer, TTestCertificates::Get().Valid);
    TRelayHarness relay(tls.Settings(server.Port()));
    {
        std::vector<TPeerSocket> clients;
        for (int i = 0; i < kConnectionLimit; ++i) {
            clients.push_back(relay.Connect());
            ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 ready\r\n") << "connection " << i;
        }
        clients[3].SendAll("DATE\r\n");
        ASSERT_EQ(clients[3].ReadUntil("\r\n"), "111 DATE\r\n");
        ASSERT_TRUE(relay.WaitRows(kConnectionLimit));
        EXPECT_EQ(relay.Listener().OpenConnectionCount(), kConnectionLimit);
        EXPECT_EQ(server.Open(), kConnectionLimit);
    }
    EXPECT_TRUE(server.WaitOpen(0, 1s)) << server.Open() << " server connections left";
    EXPECT_EQ(server.CloseNotifies(), kConnectionLimit);
    EXPECT_TRUE(relay.WaitRows(0));
    for (int wait = 0; wait < 500 && relay.Listener().OpenConnectionCount() > 0; ++wait)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(relay.Listener().OpenConnectionCount(), 0);
}

// However Varnel ends a TLS connection to the server, the server is told
// with a close_notify before the socket goes, sent without waiting.
struct TVarnelCloseCase {
    const char* Name;
    std::chrono::milliseconds IdleTimeout;
    bool Stop;  // the listener stops; otherwise the idle limit ends it
};

class RelayTlsVarnelCloses : public testing::TestWithParam<TVarnelCloseCase> {};

TEST_P(RelayTlsVarnelCloses, TheServerGetsACloseNotify) {
    const TVarnelCloseCase& c = GetParam();
    TTlsSetup tls;
    TTlsNewsServer server(GreetThenAnswer, TTestCertificates::Get().Valid);
    TConnectionSettings settings = tls.Settings(server.Port());
    settings.IdleTimeout = c.IdleTimeout;
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    client.SendAll("DATE\r\n");
    ASSERT_EQ(client.ReadUntil("\r\n"), "111 DATE\r\n");
    ASSERT_EQ(server.Open(), 1);
    if (c.Stop) relay.Stop();
    EXPECT_TRUE(server.WaitOpen(0, 10s)) << server.Open() << " server connections left";
    EXPECT_EQ(server.CloseNotifies(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, RelayTlsVarnelCloses,
    testing::Values(TVarnelCloseCase{"Stop", std::chrono::minutes(30), true},
                    TVarnelCloseCase{"IdleLimit", std::chrono::milliseconds(300), false}),
    [](const testing::TestParamInfo<TVarnelCloseCase>& named) { return std::string(named.param.Name); });

// printf 'BODY …' | socat: the newsreader half-closes and reads the whole
// reply, while eleven others come and close. Draining connections past ten
// used to be ended oldest first, whether idle or still delivering.
TEST(RelayTlsClose, HalfClosedDownloadCompletesWhileOthersComeAndGo) {
    const std::string line(60000, 'x');
    constexpr int kLines = 1200;  // 72 MB, far past every buffer on the way
    TTlsSetup tls;
    TTlsNewsServer server(
        [&line](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            const std::string command = s.ReadUntil("\r\n", 10s);
            if (command != "BODY 1\r\n") return;
            s.SendAll("222 1 <big@test>\r\n");
            for (int i = 0; i < kLines; ++i)
                if (!s.SendAll(line + "\r\n")) return;
            s.SendAll(".\r\n");
            s.ReadToClose(30s);
        },
        TTestCertificates::Get().Valid);
    TRelayHarness relay(tls.Settings(server.Port()));
    TPeerSocket download = relay.Connect();
    ASSERT_EQ(download.ReadUntil("\r\n"), "200 ready\r\n");
    download.SendAll("BODY 1\r\n");
    download.ShutdownWrite();
    // It reads no more for now: the reply waits on the way, the connection draining.
    ASSERT_EQ(download.ReadUntil("\r\n"), "222 1 <big@test>\r\n");
    for (int i = 0; i < kConnectionLimit + 1; ++i) {
        TPeerSocket other = relay.Connect();
        ASSERT_EQ(other.ReadUntil("\r\n"), "200 ready\r\n") << "newsreader " << i;
    }
    ASSERT_TRUE(relay.WaitRows(1));
    EXPECT_EQ(download.DrainToClose(60s), static_cast<std::size_t>(kLines) * (line.size() + 2) + 3);
    EXPECT_TRUE(server.WaitOpen(0));
}

struct TTlsFailureCase {
    const char* Name;
    bool RequestRenegotiation;
    bool CorruptAfterGreeting;
    const char* Reason;  // what the log, the console and the status line say
};

class RelayTlsFailure : public testing::TestWithParam<TTlsFailureCase> {};

// The connection ends, but not as a plain close: the reason is the one
// every place that reports a connection's end shows.
TEST_P(RelayTlsFailure, IsNamedWithItsReason) {
    const TTlsFailureCase& c = GetParam();
    TTlsServerOptions options;
    options.RequestRenegotiation = c.RequestRenegotiation;
    options.CorruptAfterGreeting = c.CorruptAfterGreeting;
    TTlsSetup tls;
    TTlsNewsServer server(GreetThenAnswer, TTestCertificates::Get().Valid, options);
    TRelayHarness relay(tls.Settings(server.Port()));
    {
        TPeerSocket client = relay.Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        client.SendAll("DATE\r\n");
        client.ReadToClose(5s);
    }
    ASSERT_TRUE(relay.WaitRows(0));
    EXPECT_EQ(relay.Strip().Figures().CloseReasons, std::vector<std::string>{c.Reason});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RelayTlsFailure,
    testing::Values(TTlsFailureCase{"RenegotiationRefused", true, false,
                                    "TLS failed: the server asked to renegotiate, which Varnel refuses; the "
                                    "server sent the alert \"handshake failure\""},
                    TTlsFailureCase{"DamagedRecord", false, true,
                                    "TLS failed: decryption failed or bad record mac"}),
    [](const testing::TestParamInfo<TTlsFailureCase>& named) { return std::string(named.param.Name); });

}  // namespace
}  // namespace varnel::test
