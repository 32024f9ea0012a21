#pragma once

#include <string>
#include <vector>

#include "base/byte_string.h"

namespace varnel {

// One IPv4 address of a network interface that is up.
struct TInterfaceAddress {
    std::string Dotted;  // "192.0.2.7"
    bool Loopback = false;
};

// Where other machines reach a listener on all interfaces: the first
// non-loopback address, a loopback one only when there is no other, and the
// empty text when there is none at all.
TByteString PickLocalAddress(const std::vector<TInterfaceAddress>& addresses);

// PickLocalAddress over the IPv4 addresses of this machine's interfaces that
// are up, in the order the system lists them, or "NO IP FOUND" when they
// cannot be listed. Asks no resolver, so it never blocks.
TByteString LookupLocalAddress();

}  // namespace varnel
