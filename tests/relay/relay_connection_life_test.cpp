// The edges of a connection's life, over plain TCP and TLS alike: a server
// that closes after QUIT, a newsreader that half-closes, closes or resets,
// servers that close or stay silent before greeting, idle and draining
// limits, name lookups that hang, and one thread per connection.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>

#include <fstream>
#include <future>

#include "relay/connect_failure.h"
#include "relay_fixture.h"
#include "tls_peer.h"
#include "tls_setup.h"

namespace varnel::test {
namespace {

// A server that greets, answers each command with one line, and closes
// after QUIT as news servers do.
void AnswersThenClosesAfterQuit(TPeerSocket& s) {
    s.SendAll("200 ready\r\n");
    for (;;) {
        const std::string line = s.ReadUntil("\r\n", 10s);
        if (line.empty() || line.back() != '\n') return;
        if (line == "QUIT\r\n") {
            s.SendAll("205 bye\r\n");
            return;
        }
        s.SendAll("111 " + line.substr(0, line.size() - 2) + "\r\n");
    }
}

const std::string kQuitSession = "200 ready\r\n111 DATE\r\n205 bye\r\n";

// The threads of this process whose name is name.
int ThreadsNamed(const std::string& name) {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) ++count;
    }
    ::closedir(tasks);
    return count;
}

// Plain TCP, TLS with close_notify, TLS without it.
enum class TTransport { Plain, TlsCloseNotify, TlsBareClose };

std::string TransportName(const testing::TestParamInfo<TTransport>& info) {
    switch (info.param) {
        case TTransport::Plain:
            return "Plain";
        case TTransport::TlsCloseNotify:
            return "TlsCloseNotify";
        case TTransport::TlsBareClose:
            break;
    }
    return "TlsBareClose";
}

// A listener in front of a scripted server over the transport under test.
class TTransportRelay {
public:
    TTransportRelay(TTransport transport, TLoopbackNewsServer::TScript script,
                    const std::function<void(TConnectionSettings&)>& adjust = {}) {
        TConnectionSettings settings;
        if (transport == TTransport::Plain) {
            FPlain = std::make_unique<TLoopbackNewsServer>(std::move(script));
            settings = TConnectionSettings{"127.0.0.1", FPlain->Port(), 0};
        } else {
            TTlsServerOptions options;
            options.CloseNotify = transport == TTransport::TlsCloseNotify;
            FTls =
                std::make_unique<TTlsNewsServer>(std::move(script), TTestCertificates::Get().Valid, options);
            settings = FTlsSetup.Settings(FTls->Port());
        }
        if (adjust) adjust(settings);
        FRelay = std::make_unique<TRelayHarness>(settings);
    }
    TRelayHarness& Relay() { return *FRelay; }

private:
    TTlsSetup FTlsSetup;
    std::unique_ptr<TLoopbackNewsServer> FPlain;
    std::unique_ptr<TTlsNewsServer> FTls;
    std::unique_ptr<TRelayHarness> FRelay;
};

class RelayConnectionLife : public testing::TestWithParam<TTransport> {};

// TLS used to miss the server's close after QUIT about every other time:
// enough rounds that such a miss cannot pass.
TEST_P(RelayConnectionLife, ServerClosingAfterQuitClosesTheNewsreaderEveryTime) {
    TTransportRelay setup(GetParam(), AnswersThenClosesAfterQuit);
    for (int round = 0; round < 24; ++round) {
        TPeerSocket client = setup.Relay().Connect();
        client.SendAll(round % 2 ? "DATE\r\nQUIT\r\n" : "QUIT\r\n");
        bool timedOut = true;
        const std::string got = client.ReadToClose(5s, &timedOut);
        EXPECT_EQ(got, round % 2 ? kQuitSession : "200 ready\r\n205 bye\r\n") << "round " << round;
        ASSERT_FALSE(timedOut) << "round " << round << ": the newsreader's connection stayed open";
    }
}

// Every cut of the pipelined commands, each piece in a read of its own.
TEST_P(RelayConnectionLife, PipelinedQuitCutAnywhereGetsEveryReplyAndTheClose) {
    TTransportRelay setup(GetParam(), AnswersThenClosesAfterQuit);
    const std::string commands = "DATE\r\nQUIT\r\n";
    for (std::size_t cut = 1; cut < commands.size(); ++cut) {
        TPeerSocket client = setup.Relay().Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        SendInPieces(client, commands, {cut}, 5ms);
        bool timedOut = true;
        EXPECT_EQ(client.ReadToClose(5s, &timedOut), "111 DATE\r\n205 bye\r\n") << "cut at " << cut;
        EXPECT_FALSE(timedOut) << "cut at " << cut;
    }
}

// printf 'DATE\r\nQUIT\r\n' | socat - TCP:…: the commands, then the
// newsreader's sending side closes before the greeting has even come.
TEST_P(RelayConnectionLife, NewsreaderThatHalfClosesGetsEveryReply) {
    TTransportRelay setup(GetParam(), AnswersThenClosesAfterQuit);
    for (const bool afterGreeting : {false, true}) {
        TPeerSocket client = setup.Relay().Connect();
        std::string got;
        if (afterGreeting) got = client.ReadUntil("\r\n");
        client.SendAll("DATE\r\nQUIT\r\n");
        client.ShutdownWrite();
        bool timedOut = true;
        got += client.ReadToClose(5s, &timedOut);
        EXPECT_EQ(got, kQuitSession) << (afterGreeting ? "after" : "before") << " the greeting";
        EXPECT_FALSE(timedOut);
    }
    EXPECT_TRUE(setup.Relay().WaitRows(0));
}

// A server that never closes after the newsreader's half-close: the replies
// still come, and the connection ends after the drain limit.
TEST_P(RelayConnectionLife, HalfClosedConnectionEndsWhenTheServerFallsSilent) {
    TTransportRelay setup(
        GetParam(),
        [](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            if (s.ReadUntil("\r\n", 10s) == "DATE\r\n") s.SendAll("111 20261216000000\r\n");
            s.ReadToClose(10s);
        },
        [](TConnectionSettings& settings) { settings.DrainTimeout = 300ms; });
    TPeerSocket client = setup.Relay().Connect();
    client.SendAll("DATE\r\n");
    client.ShutdownWrite();
    bool timedOut = true;
    EXPECT_EQ(client.ReadToClose(5s, &timedOut), "200 ready\r\n111 20261216000000\r\n");
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(setup.Relay().WaitRows(0));
}

// A COMPRESS after the byte-for-byte fallback ends the requests while the
// newsreader stays. Over plain TCP the server is told nothing more comes and
// closes; over TLS, which has no half-close servers honour, the drain limit
// ends it, and the reason says what Varnel did, not that the newsreader left.
TEST_P(RelayConnectionLife, RequestsEndedAfterTheFallbackEndTheConnection) {
    TTransportRelay setup(
        GetParam(),
        [](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            if (s.ReadUntil("\r\n", 10s) == "XFOO\r\n") s.SendAll("224 data\r\nx\r\n.\r\n");
            s.ReadToClose(10s);
        },
        [](TConnectionSettings& settings) { settings.DrainTimeout = 300ms; });
    TPeerSocket client = setup.Relay().Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    client.SendAll("XFOO\r\n");
    ASSERT_EQ(client.ReadUntil("\r\n.\r\n"), "224 data\r\nx\r\n.\r\n");
    client.SendAll("COMPRESS DEFLATE\r\n");
    bool timedOut = true;
    EXPECT_EQ(client.ReadToClose(5s, &timedOut), "");
    EXPECT_FALSE(timedOut);
    ASSERT_TRUE(setup.Relay().WaitRows(0));
    const std::vector<std::string> reasons = setup.Relay().Strip().Figures().CloseReasons;
    ASSERT_EQ(reasons.size(), 1u);
    if (GetParam() == TTransport::Plain) {
        EXPECT_EQ(reasons[0], "");
    } else {
        EXPECT_TRUE(reasons[0].starts_with("the server sent nothing for ")) << reasons[0];
        EXPECT_TRUE(reasons[0].ends_with(" after Varnel stopped passing requests on")) << reasons[0];
    }
}

// A newsreader that closes or resets: the server's connection goes too.
// A reset ends it at once; a close looks like a half-close until something
// is sent, so over plain TCP the server is told at once (and closes), while
// over TLS, which has no half-close servers honour, it ends with the drain
// limit unless the server closes first.
TEST_P(RelayConnectionLife, NewsreaderThatClosesOrResetsEndsTheServerConnection) {
    for (const bool reset : {false, true}) {
        auto ended = std::make_shared<std::promise<void>>();
        TTransportRelay setup(
            GetParam(),
            [ended](TPeerSocket& s) {
                s.SendAll("200 ready\r\n");
                s.ReadToClose(10s);
                ended->set_value();
            },
            [](TConnectionSettings& settings) { settings.DrainTimeout = 300ms; });
        {
            TPeerSocket client = setup.Relay().Connect();
            ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
            if (reset) {
                const linger abort{1, 0};
                ::setsockopt(client.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
        }
        EXPECT_EQ(ended->get_future().wait_for(3s), std::future_status::ready) << (reset ? "reset" : "close");
        EXPECT_TRUE(setup.Relay().WaitRows(0));
    }
}

TEST_P(RelayConnectionLife, IdleConnectionIsClosed) {
    TTransportRelay setup(
        GetParam(),
        [](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            s.ReadToClose(10s);
        },
        [](TConnectionSettings& settings) { settings.IdleTimeout = 300ms; });
    TPeerSocket client = setup.Relay().Connect();
    bool timedOut = true;
    EXPECT_EQ(client.ReadToClose(5s, &timedOut), "200 ready\r\n");
    EXPECT_FALSE(timedOut);
}

// A server that closes before greeting: the newsreader is told, as for
// every other failure to reach the server.
TEST_P(RelayConnectionLife, ServerClosingBeforeGreetingGivesAReason) {
    TTransportRelay setup(GetParam(), [](TPeerSocket&) {});
    TPeerSocket client = setup.Relay().Connect();
    const std::string got = client.ReadToClose();
    EXPECT_EQ(got.rfind("400 Varnel: 127.0.0.1:", 0), 0u) << got;
    EXPECT_NE(got.find(": the server closed the connection without a greeting\r\n"), std::string::npos)
        << got;
}

// Half a greeting is none: the newsreader still gets the 400 line.
TEST_P(RelayConnectionLife, ServerClosingMidGreetingGivesAReason) {
    TTransportRelay setup(GetParam(), [](TPeerSocket& s) { s.SendAll("200 news.example.net rea"); });
    TPeerSocket client = setup.Relay().Connect();
    bool timedOut = true;
    const std::string got = client.ReadToClose(5s, &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(got.rfind("400 Varnel: 127.0.0.1:", 0), 0u) << got;
    EXPECT_NE(got.find(": the server closed the connection in the middle of its greeting\r\n"),
              std::string::npos)
        << got;
}

TEST_P(RelayConnectionLife, SilentServerAfterConnectingGivesAReason) {
    auto release = std::make_shared<std::promise<void>>();
    TTransportRelay setup(
        GetParam(), [future = release->get_future().share()](TPeerSocket&) { future.wait_for(10s); },
        [](TConnectionSettings& settings) { settings.GreetingTimeout = 300ms; });
    TPeerSocket client = setup.Relay().Connect();
    bool timedOut = true;
    const std::string got = client.ReadToClose(5s, &timedOut);
    release->set_value();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(got.rfind("400 Varnel: 127.0.0.1:", 0), 0u) << got;
    EXPECT_NE(got.find(": no greeting from the server"), std::string::npos) << got;
}

INSTANTIATE_TEST_SUITE_P(Transports, RelayConnectionLife,
                         testing::Values(TTransport::Plain, TTransport::TlsCloseNotify,
                                         TTransport::TlsBareClose),
                         TransportName);

TEST(RelayConnectionLimits, TenBusyConnectionsUseTenRelayThreads) {
    TRelayHarness relay([](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        s.ReadToClose(10s);
    });
    const int before = ThreadsNamed("varnel-relay");
    std::vector<TPeerSocket> clients;
    for (int i = 0; i < kConnectionLimit; ++i) {
        clients.push_back(relay.Connect());
        ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 ready\r\n");
    }
    EXPECT_EQ(ThreadsNamed("varnel-relay") - before, kConnectionLimit);
    EXPECT_EQ(ThreadsNamed("varnel-reader"), 0);
}

TEST(RelayConnectionLimits, FailureLineKeepsWithinTheStatusLineBound) {
    TConnectionSettings settings{std::string(300, 'n') + ".example", 119, 0};
    settings.Resolver = [](const std::string&, int) { return TLookupResult{{}, "name not found"}; };
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    const std::string got = client.ReadToClose();
    TConnectFailure longFailure{std::string(1000, 'h'), 119, "name not found", {}, {}, false};
    for (const std::string& line : {got, NewsreaderFailureLine(longFailure)}) {
        EXPECT_LE(line.size(), kStatusLineLimit);
        EXPECT_EQ(line.rfind("400 Varnel: ", 0), 0u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
    EXPECT_NE(got.find("name not found"), std::string::npos);
}

// A resolver that never answers: each connection gives up at its connect
// time, and the lookups in flight never pass their bound.
TEST(RelayConnectionLimits, HangingResolverCostsABoundedNumberOfThreads) {
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    std::atomic<int> calls{0};
    TConnectionSettings settings{"hangs.example", 119, 0};
    settings.ConnectTimeout = 100ms;
    settings.Resolver = [released, &calls](const std::string&, int) {
        ++calls;
        released.wait_for(20s);
        return TLookupResult{{}, "name not found"};
    };
    {
        TRelayHarness relay(settings);
        for (int i = 0; i < 3 * kNameLookupLimit; ++i) {
            TPeerSocket client = relay.Connect();
            EXPECT_EQ(client.ReadToClose(), "400 Varnel: hangs.example:119: name lookup timed out\r\n");
            EXPECT_LE(ThreadsNamed("varnel-lookup"), kNameLookupLimit);
        }
        EXPECT_LE(calls.load(), kNameLookupLimit);
    }
    release->set_value();
    // Those still waiting were dropped with their relays: they never run.
    for (int wait = 0; wait < 500 && ThreadsNamed("varnel-lookup") > 0; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ThreadsNamed("varnel-lookup"), 0);
    EXPECT_LE(calls.load(), kNameLookupLimit);
}

// Static RSA key exchange has no forward secrecy; a renegotiation would
// bring a certificate nobody checked.
TEST(RelayTlsHardening, StaticRsaServerIsRefused) {
    TTlsSetup tls;
    TTlsServerOptions options;
    options.Tls12Ciphers = "AES256-GCM-SHA384:AES128-SHA";
    TTlsNewsServer server([](TPeerSocket& s) { s.SendAll("200 ready\r\n"); }, TTestCertificates::Get().Valid,
                          options);
    TRelayHarness relay(tls.Settings(server.Port()));
    TPeerSocket client = relay.Connect();
    const std::string got = client.ReadToClose();
    EXPECT_EQ(
        got.rfind("400 Varnel: 127.0.0.1:" + std::to_string(server.Port()) + ": TLS handshake failed", 0), 0u)
        << got;
    EXPECT_EQ(server.Handshakes(), 0);
}

TEST(RelayTlsHardening, RenegotiationIsRefused) {
    TTlsSetup tls;
    TTlsServerOptions options;
    options.RequestRenegotiation = true;
    TTlsNewsServer server(
        [](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            while (s.ReadUntil("\r\n", 5s) == "DATE\r\n") s.SendAll("111 20261216000000\r\n");
        },
        TTestCertificates::Get().Valid, options);
    TRelayHarness relay(tls.Settings(server.Port()));
    {
        TPeerSocket client = relay.Connect();
        EXPECT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        client.SendAll("DATE\r\n");
        client.ReadToClose(3s);
    }
    ASSERT_TRUE(relay.WaitRows(0));
    relay.Stop();
    EXPECT_EQ(server.Handshakes(), 1);
    EXPECT_EQ(server.Renegotiations(), 0);
}

}  // namespace
}  // namespace varnel::test
