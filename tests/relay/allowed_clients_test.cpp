// Which newsreaders the listener serves: the ranges on their own, then the
// real listener refusing a peer outside them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "relay/allowed_clients.h"
#include "relay_fixture.h"

namespace varnel::test {
namespace {

// Tries the text as IPv4 first, then as IPv6, and copies whichever parses into the front of the
// storage. Text that is neither leaves the storage all zero, with its family field zero too.
sockaddr_storage Address(const std::string& text) {
    sockaddr_storage peer{};
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        std::memcpy(&peer, &v4, sizeof v4);
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        std::memcpy(&peer, &v6, sizeof v6);
    }
    return peer;
}

// Passes the storage as a plain sockaddr, so Allows must pick IPv4 or IPv6 handling from the
// family field alone.
bool Allows(const TAllowedClients& allowed, const std::string& peer) {
    const sockaddr_storage address = Address(peer);
    return allowed.Allows(reinterpret_cast<const sockaddr&>(address));
}

struct TRangeCase {
    std::string Name;
    std::string List;  // empty: the default list
    std::vector<std::string> Allowed;
    std::vector<std::string> Refused;
};

void PrintTo(const TRangeCase& c, std::ostream* os) {
    *os << c.Name;
}

class AllowedClientsTest : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(AllowedClientsTest, ServesOnlyPeersInTheRanges) {
    const auto& c = GetParam();
    // An empty List means the default-constructed ranges, not an empty list. That is why the
    // nobody-allowed case below uses "," instead.
    const TAllowedClients allowed = c.List.empty() ? TAllowedClients() : TAllowedClients::Parse(c.List);
    for (const auto& peer : c.Allowed) EXPECT_TRUE(Allows(allowed, peer)) << peer;
    for (const auto& peer : c.Refused) EXPECT_FALSE(Allows(allowed, peer)) << peer;
}

// In the /22 case, 22 bits keep the first two bytes and the top six bits of the third. Third byte
// 4 is 00000100, so 4 through 7 match and 3 and 8 do not. IPv4-mapped IPv6 peers are expected to
// be judged by their embedded IPv4 address.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AllowedClientsTest,
    ::testing::Values(
        TRangeCase{"DefaultIsLoopbackPrivateAndLinkLocal",
                   "",
                   {"127.0.0.1", "127.255.0.9", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.20",
                    "169.254.7.7", "::1", "fd12:3456::1", "fe80::1", "::ffff:192.168.1.20"},
                   {"8.8.8.8", "172.32.0.1", "172.15.255.255", "192.169.0.1", "11.0.0.1", "203.0.113.5",
                    "2001:db8::1", "fec0::1", "::ffff:8.8.8.8", "::2"}},
        TRangeCase{"ListReplacesTheDefault",
                   " 203.0.113.0/24 ,2001:db8::/32,198.51.100.7",
                   {"203.0.113.5", "2001:db8:1::9", "198.51.100.7", "::ffff:203.0.113.200"},
                   {"10.0.0.1", "192.168.1.1", "198.51.100.8", "2001:db9::1"}},
        TRangeCase{"PrefixInsideAByte",
                   "192.168.4.0/22",
                   {"192.168.4.1", "192.168.7.254"},
                   {"192.168.8.1", "192.168.3.1"}},
        TRangeCase{"ZeroPrefixAllowsEveryone", "0.0.0.0/0, ::/0", {"8.8.8.8", "2001:db8::1"}, {}},
        TRangeCase{"EmptyListAllowsNobody", ",", {}, {"127.0.0.1", "10.0.0.1"}}),
    [](const auto& named) { return named.param.Name; });

// Each bad entry follows a valid range, so the check is that the exception message quotes the
// offending entry, not the first one or the whole list.
TEST(AllowedClientsParse, BadEntryIsNamed) {
    for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0/8", "10.0.0.0/", "10.0.0.0/8x",
                            "news.example.net", "10.0.0.0/-1", "10.0.0.0/0008"}) {
        try {
            TAllowedClients::Parse(std::string("192.168.0.0/16, ") + bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "'" + std::string(bad) + "' is not an address range");
        }
    }
}

// Holds the upstream connection open until the client's QUIT arrives, or for at most 30 s, so a
// served client has time to read the greeting.
void Greet(TPeerSocket& s) {
    s.SendAll("200 ready\r\n");
    s.ReadUntil("QUIT\r\n", 30s);
}

struct TPeerCase {
    std::string Name;
    std::string Peer;
    std::string List;  // empty: the default list
    // Whether the relay should pass the greeting through (true) or drop the connection (false).
    bool Served;
};

void PrintTo(const TPeerCase& c, std::ostream* os) {
    *os << c.Name;
}

class ListenerPeerTest : public ::testing::TestWithParam<TPeerCase> {};

// Reached from outside with "Run Locally" off, Varnel relayed anyone.
TEST_P(ListenerPeerTest, RefusesPeersOutsideTheRangesWithoutAByte) {
    const auto& c = GetParam();
    TRelayHarness relay(Greet);
    // The listener is stopped, given the list and the assumed peer, and restarted on the same
    // port, all on the GUI thread. The settings are in place before the listener accepts again.
    // The test always connects over loopback, so only the assumed address can make a peer count as
    // public.
    relay.Gui().Run([&] {
        relay.Listener().StopListening();
        if (!c.List.empty()) relay.Listener().SetAllowedClients(TAllowedClients::Parse(c.List));
        relay.Listener().AssumePeerAddress(c.Peer);
        relay.Listener().StartListening(relay.Port(), true);
    });
    TPeerSocket client = relay.Connect();
    if (c.Served) {
        EXPECT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        client.SendAll("QUIT\r\n");
    } else {
        // A refused peer must cost nothing: no upstream connection accepted and no indicator row
        // created.
        EXPECT_TRUE(client.ClosedWithoutBytes());
        EXPECT_EQ(relay.Server().Accepted(), 0);
        EXPECT_EQ(relay.Strip().Figures().Created, 0);
    }
    // The notice comes before the close: a call through the GUI thread
    // takes it.
    relay.Gui().Run([] {});
    EXPECT_EQ(relay.Strip().Figures().RefusedPeers,
              c.Served ? std::vector<std::string>{} : std::vector<std::string>{c.Peer});
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ListenerPeerTest,
    ::testing::Values(TPeerCase{"PublicAddressRefused", "203.0.113.5", "", false},
                      TPeerCase{"PublicIpv6Refused", "2001:db8::5", "", false},
                      TPeerCase{"PrivateAddressServed", "192.168.1.20", "", true},
                      TPeerCase{"ListedAddressServed", "203.0.113.5", "203.0.113.0/24", true},
                      TPeerCase{"PrivateAddressOutsideTheListRefused", "10.0.0.2", "203.0.113.0/24", false},
                      TPeerCase{"LoopbackAlwaysServed", "127.0.0.1", "203.0.113.0/24", true}),
    [](const auto& named) { return named.param.Name; });

}  // namespace
}  // namespace varnel::test
