// From the settings to what a Start hands the listener, as the window and the
// console mode both take it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>

#include "service/relay_settings.h"

namespace varnel::test {
namespace {

bool Allows(const TAllowedClients& allowed, const char* ipv4) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    EXPECT_EQ(::inet_pton(AF_INET, ipv4, &peer.sin_addr), 1) << ipv4;
    return allowed.Allows(reinterpret_cast<const sockaddr&>(peer));
}

struct TAllowedCase {
    const char* Name;
    std::optional<TByteString> Stored;
    bool PrivateServed;  // 192.168.1.20, in the default ranges
    bool OutsideServed;  // 203.0.113.5, only in the stored list
    std::string Problem;
};

class AllowedClientsFromTest : public testing::TestWithParam<TAllowedCase> {};

// A stored list replaces the default ranges; one that is not a list of ranges
// leaves them, never opening more than was asked for, and says why.
TEST_P(AllowedClientsFromTest, TakesTheStoredRangesOrKeepsTheDefault) {
    const TAllowedCase& c = GetParam();
    const TAllowedClientsSetting setting = AllowedClientsFrom(c.Stored);
    EXPECT_EQ(Allows(setting.Clients, "192.168.1.20"), c.PrivateServed);
    EXPECT_EQ(Allows(setting.Clients, "203.0.113.5"), c.OutsideServed);
    EXPECT_EQ(setting.Problem, c.Problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedClientsFromTest,
    testing::Values(TAllowedCase{"NoneStored", std::nullopt, true, false, ""},
                    TAllowedCase{"Stored", "203.0.113.0/24", false, true, ""},
                    TAllowedCase{"StoredEmptyServesNobody", "", false, false, ""},
                    TAllowedCase{"BadEntry", "203.0.113.0/24, news.example.net", true, false,
                                 "\"Allowed Clients\": 'news.example.net' is not an address range; "
                                 "the default ranges apply"}),
    [](const auto& named) { return std::string(named.param.Name); });

// The window trusts a refused certificate while relays run: the listener's
// settings hold the same pins, not a copy taken at Start.
TEST(ConnectionSettingsFrom, TakesTheServerPortsTlsAndIdleLimitAndSharesThePins) {
    TStoredSettings stored;
    stored.AddressText = "news.example.net";
    stored.Addresses = {"older.example.net"};
    stored.RemotePort = 563;
    stored.LocalPort = 2119;
    stored.UseTls = true;
    stored.TlsCaFile = "/etc/ca.pem";
    stored.IdleMinutes = 7;
    auto pins = std::make_shared<TCertificatePins>();
    const TConnectionSettings connection = ConnectionSettingsFrom(stored, pins);
    EXPECT_EQ(connection.RemoteAddress, "news.example.net");
    EXPECT_EQ(connection.RemotePort, 563);
    EXPECT_EQ(connection.LocalPort, 2119);
    EXPECT_TRUE(connection.UseTls);
    EXPECT_EQ(connection.CaFile, "/etc/ca.pem");
    EXPECT_EQ(connection.IdleTimeout, std::chrono::minutes(7));
    pins->Trust("news.example.net:563", "sha256:00");
    ASSERT_NE(connection.Pins, nullptr);
    EXPECT_EQ(connection.Pins->Find("news.example.net:563"), std::optional<std::string>("sha256:00"));
}

}  // namespace
}  // namespace varnel::test
