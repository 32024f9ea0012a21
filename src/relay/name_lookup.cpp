#include "relay/name_lookup.h"

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "relay/socket.h"

namespace varnel {

TLookupResult SystemResolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    TLookupResult result;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        if (status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL)
            result.Error = "name not found";
        else
            result.Error = std::string("name lookup failed: ") + ::gai_strerror(status);
        return result;
    }
    for (const addrinfo* each = found; each; each = each->ai_next) {
        if (each->ai_family != AF_INET && each->ai_family != AF_INET6) continue;
        TResolvedAddress address;
        address.Length = std::min<socklen_t>(each->ai_addrlen, sizeof address.Address);
        std::memcpy(&address.Address, each->ai_addr, address.Length);
        result.Addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (result.Addresses.empty()) result.Error = "name not found";
    return result;
}

struct TNameLookup::TShared {
    std::mutex Lock;
    std::atomic<bool> Done{false};
    TLookupResult Result;
    TWakeEvent Finished;
};

TNameLookup::TNameLookup(const TResolver& resolver, const std::string& host, int port)
    : FShared(std::make_shared<TShared>()) {
    std::thread([shared = FShared, resolve = resolver ? resolver : TResolver(SystemResolve), host, port] {
        TLookupResult result;
        try {
            result = resolve(host, port);
        } catch (const std::exception& error) {
            result.Error = std::string("name lookup failed: ") + error.what();
        }
        {
            std::lock_guard lock(shared->Lock);
            shared->Result = std::move(result);
        }
        shared->Done = true;
        shared->Finished.Signal();
    }).detach();
}

TNameLookup::~TNameLookup() = default;

int TNameLookup::Fd() const {
    return FShared->Finished.Fd();
}

bool TNameLookup::Done() const {
    return FShared->Done;
}

TLookupResult TNameLookup::Take() {
    std::lock_guard lock(FShared->Lock);
    return std::move(FShared->Result);
}

}  // namespace varnel
