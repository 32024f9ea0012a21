/*
 * Parses the allowed-clients list into prefix ranges over 16-byte addresses and checks peers
 * against them. IPv4 ranges and IPv4 peers alike become IPv4-mapped IPv6 bytes, and a v4 prefix
 * length gains 96. As a result, Contains compares leading bits the same way for both families.
 * Allows converts the socket address, then accepts on the first range that matches.
 */
#include "relay/allowed_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace varnel {

namespace {

constexpr int kMappedPrefix = 96;  // ::ffff:a.b.c.d

std::array<std::uint8_t, 16> Mapped(const in_addr& v4) {
    std::array<std::uint8_t, 16> bytes{};
    // The first ten bytes stay zero and bytes 10 and 11 are 0xFF; the IPv4 address, already in
    // network order, fills the last four.
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // An all-blank entry trims to empty, and Parse skips it.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

TAllowedClients::TAllowedClients() : TAllowedClients(Parse(kDefaultAllowedClients)) {}

TAllowedClients TAllowedClients::Parse(std::string_view text) {
    std::vector<TRange> ranges;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = Trimmed(text.substr(0, comma));
        // A trailing or doubled comma yields an empty entry, which is skipped, so "a,,b" gives two
        // ranges.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty()) continue;
        const auto bad = [&entry] {
            std::string message(1, '\'');
            message.append(entry).append("' is not an address range");
            return std::invalid_argument(message);
        };
        const auto slash = entry.find('/');
        const std::string address(entry.substr(0, slash));
        TRange range;
        int maximum = 128;
        in_addr v4{};
        in6_addr v6{};
        if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
            range.Bytes = Mapped(v4);
            maximum = 32;
        } else if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
            std::memcpy(range.Bytes.data(), &v6, 16);
        } else {
            throw bad();
        }
        int length = maximum;
        if (slash != std::string_view::npos) {
            const std::string_view digits = entry.substr(slash + 1);
            // More than three digits is refused before the value is built, so length stays at most
            // 999 before the check against the maximum.
            if (digits.empty() || digits.size() > 3) throw bad();
            length = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') throw bad();
                length = length * 10 + (c - '0');
            }
            if (length > maximum) throw bad();
        }
        range.PrefixLength = maximum == 32 ? length + kMappedPrefix : length;
        ranges.push_back(range);
    }
    return TAllowedClients(std::move(ranges));
}

bool TAllowedClients::Contains(const TRange& range, const std::array<std::uint8_t, 16>& address) {
    // Example: prefix 104 compares 13 whole bytes and has no remainder; prefix 12 compares one
    // byte, then the top four bits of the second through mask 0xF0.
    const auto whole = static_cast<std::size_t>(range.PrefixLength / 8);
    if (std::memcmp(range.Bytes.data(), address.data(), whole) != 0) return false;
    const int rest = range.PrefixLength % 8;
    if (rest == 0) return true;
    // Here whole is below 16, since a nonzero remainder means PrefixLength is under 128.
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return ((range.Bytes[whole] ^ address[whole]) & mask) == 0;
}

bool TAllowedClients::Allows(const sockaddr& peer) const {
    std::array<std::uint8_t, 16> address{};
    if (peer.sa_family == AF_INET) {
        sockaddr_in v4{};
        // Copying out of peer rather than casting still reads sizeof(sockaddr_in) bytes, which is
        // why peer must be a whole socket address of its family.
        std::memcpy(&v4, &peer, sizeof v4);
        address = Mapped(v4.sin_addr);
    } else if (peer.sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &peer, sizeof v6);
        std::memcpy(address.data(), &v6.sin6_addr, 16);
    } else {
        return false;
    }
    for (const TRange& range : FRanges)
        if (Contains(range, address)) return true;
    return false;
}

std::string PeerAddressText(const sockaddr& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.sa_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &peer, sizeof v4);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (peer.sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &peer, sizeof v6);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    // For any other family text stays all zero bytes and the result is empty.
    return text;
}

std::string RefusedPeerMessage(const std::string& peer) {
    return "Refused a newsreader at " + peer + ": its address is not in \"Allowed Clients\"";
}

}  // namespace varnel
