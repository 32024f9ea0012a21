/*
 * Asks the resolver for the IPv4 addresses of this machine's host name and returns the first one
 * that converts to dotted text.
 */
#include "app/window/local_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace varnel {

namespace {

constexpr const char* kNoAddress = "NO IP FOUND";

struct TAddrInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

TByteString LookupLocalAddress() {
    char hostName[64] = {};
    // One byte short of the buffer, so the zeroed last byte ends the name even when it is cut.
    if (gethostname(hostName, sizeof hostName - 1) != 0) {
        return kNoAddress;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0) {
        return kNoAddress;
    }
    // Owns the list from here, so every return below frees it.
    const std::unique_ptr<addrinfo, TAddrInfoFree> owner(found);
    for (const addrinfo* info = found; info != nullptr; info = info->ai_next) {
        if (info->ai_family == AF_INET && info->ai_addr != nullptr) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
            char dotted[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr) {
                return dotted;
            }
        }
    }
    // Resolved, but no IPv4 entry printed: the empty text, not kNoAddress.
    return {};
}

}  // namespace varnel
