#pragma once

// Which newsreaders may use the listener when it serves more than this
// machine: address ranges in CIDR notation. The listener checks each peer at
// accept and closes those outside without a byte, so Varnel is never a
// relay for whoever can reach the machine.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sockaddr;

namespace varnel {

// The default: loopback, the private ranges and link-local, IPv4 and IPv6.
inline constexpr std::string_view kDefaultAllowedClients =
    "127.0.0.0/8, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, ::1/128, fc00::/7, fe80::/10";

class TAllowedClients {
public:
    TAllowedClients();  // the default ranges

    // A comma-separated list of ranges ("192.168.1.0/24, 2001:db8::/32"); an
    // address without "/n" is a range of one. Throws std::invalid_argument
    // naming the entry that is not a range; an empty list allows nobody.
    static TAllowedClients Parse(std::string_view text);

    // peer is a whole sockaddr_in or sockaddr_in6 (as accept fills a
    // sockaddr_storage). An IPv4 or IPv6 socket address; an IPv4-mapped IPv6 address counts
    // as the IPv4 address it holds. Other families are never allowed.
    bool Allows(const sockaddr& peer) const;

private:
    // IPv4 ranges are kept as IPv4-mapped IPv6 ones, so one comparison serves both.
    struct TRange {
        std::array<std::uint8_t, 16> Bytes{};
        int PrefixLength = 0;
    };
    explicit TAllowedClients(std::vector<TRange> ranges) : FRanges(std::move(ranges)) {}
    static bool Contains(const TRange& range, const std::array<std::uint8_t, 16>& address);

    std::vector<TRange> FRanges;
};

// "203.0.113.5" or "2001:db8::1" for a socket address, for messages.
std::string PeerAddressText(const sockaddr& peer);

// What the user is told of a refused peer, in the console or the window.
std::string RefusedPeerMessage(const std::string& peer);

}  // namespace varnel
