// Reaching the news server: every address the resolver gives, in its order;
// a lookup that hangs never holds Stop; every failure reaches the newsreader.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <future>

#include "relay/connect_failure.h"
#include "relay/name_lookup.h"
#include "relay_fixture.h"
#include "tls_peer.h"

namespace varnel::test {
namespace {

TResolvedAddress Address(const char* text, int port) {
    TResolvedAddress address;
    if (std::strchr(text, ':')) {
        sockaddr_in6 ip6{};
        ip6.sin6_family = AF_INET6;
        ip6.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, text, &ip6.sin6_addr);
        std::memcpy(&address.Address, &ip6, sizeof ip6);
        address.Length = sizeof ip6;
    } else {
        sockaddr_in ip4{};
        ip4.sin_family = AF_INET;
        ip4.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, text, &ip4.sin_addr);
        std::memcpy(&address.Address, &ip4, sizeof ip4);
        address.Length = sizeof ip4;
    }
    return address;
}

// A resolver stand-in that answers the given addresses for any name.
TResolver Answering(const std::vector<TResolvedAddress>& addresses, const std::string& error = {}) {
    return [addresses, error](const std::string&, int) { return TLookupResult{addresses, error}; };
}

const std::string kGreeting = "200 reached\r\n";

struct TAddressCase {
    const char* Name;
    // "server" stands for the port the news server listens on, "closed" for one nobody does.
    std::vector<std::pair<const char*, bool>> Addresses;  // address, true: the server's port
    bool Reached;
    const char* Reason;  // when not reached
};

class RelayAddressOrder : public testing::TestWithParam<TAddressCase> {};

TEST_P(RelayAddressOrder, TriesEachAddressUntilOneConnects) {
    const TAddressCase& test = GetParam();
    TLoopbackNewsServer server([](TPeerSocket& s) {
        s.SendAll(kGreeting);
        s.ReadToClose();
    });
    const int closed = UnusedPort();
    std::vector<TResolvedAddress> addresses;
    for (auto [text, served] : test.Addresses)
        addresses.push_back(Address(text, served ? server.Port() : closed));
    TConnectionSettings settings{"news.example.net", 563, 0};
    settings.Resolver = Answering(addresses);
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    if (test.Reached) {
        EXPECT_EQ(client.ReadUntil("\r\n"), kGreeting);
    } else {
        EXPECT_EQ(client.ReadToClose(),
                  std::string("400 Varnel: news.example.net:563: ") + test.Reason + "\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Resolved, RelayAddressOrder,
    testing::Values(
        TAddressCase{"Ipv6RefusedThenIpv4", {{"::1", false}, {"127.0.0.1", true}}, true, ""},
        TAddressCase{"Ipv4RefusedThenAnother", {{"127.0.0.1", false}, {"127.0.0.1", true}}, true, ""},
        TAddressCase{"AllRefused", {{"::1", false}, {"127.0.0.1", false}}, false, "connection refused"},
        TAddressCase{"NoAddress", {}, false, "name not found"}),
    [](const auto& named) { return std::string(named.param.Name); });

TEST(RelayConnect, SystemResolverGivesLocalhostsAddresses) {
    TLookupResult found = SystemResolve("localhost", 119);
    EXPECT_TRUE(found.Error.empty()) << found.Error;
    ASSERT_FALSE(found.Addresses.empty());
    for (const TResolvedAddress& address : found.Addresses)
        EXPECT_TRUE(address.Address.ss_family == AF_INET || address.Address.ss_family == AF_INET6);
}

TEST(RelayConnect, FailureTextNamesThePlaceWithIpv6InBrackets) {
    TConnectFailure failure{"::1", 563, "connection refused", std::nullopt, ""};
    EXPECT_EQ(ConnectFailureText(failure), "[::1]:563: connection refused");
    failure = {"news.example.net", 119, "bad\r\nline", std::nullopt, ""};
    EXPECT_EQ(NewsreaderFailureLine(failure), "400 Varnel: news.example.net:119: bad  line\r\n");
}

// A lookup that never answers until the test lets it: Stop must not wait for it.
class THangingResolver {
public:
    TResolver Resolver() {
        return [this](const std::string&, int) {
            std::unique_lock lock(FMutex);
            ++FEntered;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FReleased; });
            ++FReturned;
            FChanged.notify_all();
            return TLookupResult{{}, "name not found"};
        };
    }
    bool WaitEntered(std::chrono::milliseconds timeout) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [this] { return FEntered > 0; });
    }
    ~THangingResolver() { Release(); }
    // Lets every lookup return and waits until they have.
    void Release() {
        std::unique_lock lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, 10s, [this] { return FReturned == FEntered; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FEntered = 0;
    int FReturned = 0;
    bool FReleased = false;
};

TEST(RelayConnect, StopDuringALookupThatHangsReturnsWithoutWaitingForIt) {
    THangingResolver hanging;
    TConnectionSettings settings{"news.example.net", 119, 0};
    settings.Resolver = hanging.Resolver();
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    ASSERT_TRUE(hanging.WaitEntered(5s));
    auto stopped = std::async(std::launch::async, [&] { relay.Stop(); });
    if (stopped.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "Stop waited for the name lookup";
        hanging.Release();
    }
    stopped.wait();
    // Stopped by the user: closed, no reason given.
    EXPECT_TRUE(client.ClosedWithoutBytes());
    EXPECT_EQ(relay.Strip().Figures().Failures.size(), 0u);
}

// Without TLS, a server that expects it: a clear reason within the time-out,
// not a newsreader waiting for a greeting that never comes.
struct TGreetingCase {
    const char* Name;
    bool TlsListener;                          // a real TLS news server
    std::function<void(TPeerSocket&)> Script;  // else this plain one
    const char* Reason;
};

class RelayGreeting : public testing::TestWithParam<TGreetingCase> {};

TEST_P(RelayGreeting, ServerThatExpectsTlsGivesAReason) {
    const TGreetingCase& c = GetParam();
    std::unique_ptr<TTlsNewsServer> tlsServer;
    std::unique_ptr<TLoopbackNewsServer> plainServer;
    if (c.TlsListener) {
        tlsServer = std::make_unique<TTlsNewsServer>([](TPeerSocket& s) { s.SendAll(kGreeting); },
                                                     TTestCertificates::Get().Valid);
    } else {
        plainServer = std::make_unique<TLoopbackNewsServer>(c.Script);
    }
    const int port = tlsServer ? tlsServer->Port() : plainServer->Port();
    TConnectionSettings settings{"127.0.0.1", port, 0};
    settings.GreetingTimeout = 300ms;
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    // A newsreader that does not wait: its command must not reach a server
    // that would take it for a broken handshake.
    client.SendAll("GROUP a\r\n");
    bool timedOut = false;
    EXPECT_EQ(client.ReadToClose(10s, &timedOut),
              "400 Varnel: 127.0.0.1:" + std::to_string(port) + ": " + c.Reason + "\r\n");
    EXPECT_FALSE(timedOut);
}

// A newsreader that sent its commands and closed its side before the
// greeting: they go to the server as the greeting comes, and a server that
// reset the connection right after its greeting fails the connection then.
// The newsreader gets one account of it: Varnel's "400" line, or (when the
// write went out before the reset came) the greeting and the close, never
// the one after the other. Which of the two comes is the kernel's timing;
// the first comes most times.
TEST(RelayGreetingThenReset, NewsreaderNeverGetsTheGreetingAfterTheFailure) {
    std::promise<void> greet;
    auto greetNow = greet.get_future().share();
    TLoopbackNewsServer server([greetNow](TPeerSocket& s) {
        greetNow.wait_for(10s);
        const linger abort{1, 0};
        ::setsockopt(s.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        s.SendAll(kGreeting);
        s.Close();
    });
    TRelayHarness relay(TConnectionSettings{"127.0.0.1", server.Port(), 0});
    TPeerSocket client = relay.Connect();
    ASSERT_TRUE(server.WaitAccepted(1));
    client.SendAll("DATE\r\n");
    client.ShutdownWrite();
    // Passes that began after the close: the relay has read the command
    // and the close before the greeting comes.
    ASSERT_TRUE(relay.PassAfterNow());
    ASSERT_TRUE(relay.PassAfterNow());
    ASSERT_EQ(relay.Held().Requests, 6u);
    greet.set_value();
    bool timedOut = true;
    const std::string got = client.ReadToClose(10s, &timedOut);
    EXPECT_FALSE(timedOut);
    // The script closed its socket itself: the server's end must not look
    // at that socket before the script is seen to have finished.
    EXPECT_TRUE(server.WaitFinished(1));
    const std::string failed = "400 Varnel: 127.0.0.1:" + std::to_string(server.Port()) + ": ";
    if (got.starts_with(failed)) {
        EXPECT_EQ(got.find(kGreeting), std::string::npos) << got;
        EXPECT_EQ(got.find("\r\n"), got.size() - 2) << got;
    } else {
        EXPECT_EQ(got, kGreeting);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RelayGreeting,
                         testing::Values(TGreetingCase{"TlsListenerWaitsForAHandshake",
                                                       true,
                                                       {},
                                                       "no greeting from the server; does it expect TLS?"},
                                         TGreetingCase{"ServerOpensWithATlsAlert", false,
                                                       [](TPeerSocket& s) {
                                                           s.SendAll(std::string(
                                                               "\x15\x03\x03\x00\x02\x02\x46", 7));
                                                           s.ReadToClose(10s);
                                                       },
                                                       "the server speaks TLS on this port; turn TLS on"}),
                         [](const auto& named) { return std::string(named.param.Name); });

}  // namespace
}  // namespace varnel::test
