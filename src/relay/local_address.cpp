/*
 * Finds the IPv4 address other machines reach this one at: LookupLocalAddress lists the interfaces
 * that are up, keeps their IPv4 addresses in the system's order, each with a loopback flag, and
 * hands them to PickLocalAddress, which prefers the first non-loopback one.
 */
#include "relay/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

namespace varnel {

namespace {

constexpr const char* kNoAddress = "NO IP FOUND";

struct TIfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

TByteString PickLocalAddress(const std::vector<TInterfaceAddress>& addresses) {
    const TInterfaceAddress* loopback = nullptr;
    for (const TInterfaceAddress& address : addresses) {
        if (!address.Loopback) return address.Dotted;
        if (loopback == nullptr) loopback = &address;
    }
    return loopback != nullptr ? loopback->Dotted : TByteString();
}

TByteString LookupLocalAddress() {
    ifaddrs* found = nullptr;
    if (getifaddrs(&found) != 0) return kNoAddress;
    // Frees the system's list when the function returns; the dotted texts were already copied into
    // addresses.
    const std::unique_ptr<ifaddrs, TIfAddrsFree> owner(found);
    std::vector<TInterfaceAddress> addresses;
    for (const ifaddrs* entry = found; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        char dotted[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted) == nullptr) continue;
        addresses.push_back({dotted, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    return PickLocalAddress(addresses);
}

}  // namespace varnel
