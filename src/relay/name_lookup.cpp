/*
 * Starts non-blocking connects to news servers and resolves their names away from the relay
 * thread. Each TNameLookup puts its host, port and resolver in a shared block and submits it to a
 * process-wide pool of at most kNameLookupLimit detached threads. A worker stores the result under
 * the block's lock, sets Done and signals the wake event whose descriptor the relay polls, then
 * takes the next queued lookup. The queue holds weak pointers, so a lookup dropped before it
 * starts is skipped.
 */
#include "relay/name_lookup.h"

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "relay/relay_constants.h"
#include "relay/socket.h"
#include "relay/thread_name.h"

namespace varnel {

TSocket StartConnect(const TResolvedAddress& address, bool& connected, int& error) {
    connected = false;
    TSocket socket(::socket(address.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        error = errno;
        return socket;
    }
    SendWithoutDelay(socket.Fd());
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address.Address), address.Length) == 0) {
        connected = true;
    } else if (errno != EINPROGRESS) {
        error = errno;
        socket.Close();
    }
    return socket;
}

int ConnectError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    return error;
}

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
        // These three mean the name has no address; any other code is a lookup failure reported
        // with the system's own text.
        if (status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL)
            result.Error = "name not found";
        else
            result.Error = std::string("name lookup failed: ") + ::gai_strerror(status);
        return result;
    }
    for (const addrinfo* each = found; each; each = each->ai_next) {
        if (each->ai_family != AF_INET && each->ai_family != AF_INET6) continue;
        TResolvedAddress address;
        // Clamped to the size of the storage before the copy.
        address.Length = std::min<socklen_t>(each->ai_addrlen, sizeof address.Address);
        std::memcpy(&address.Address, each->ai_addr, address.Length);
        result.Addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    // Only IPv4 and IPv6 results are kept, so a list holding only other families also counts as
    // not found.
    if (result.Addresses.empty()) result.Error = "name not found";
    return result;
}

struct TNameLookup::TShared {
    TResolver Resolve;
    std::string Host;
    int Port = 0;
    std::mutex Lock;
    std::atomic<bool> Done{false};
    TLookupResult Result;
    TWakeEvent Finished;

    void Run() {
        TLookupResult result;
        try {
            result = Resolve(Host, Port);
        } catch (const std::exception& error) {
            result.Error = std::string("name lookup failed: ") + error.what();
        }
        {
            std::lock_guard lock(Lock);
            Result = std::move(result);
        }
        // Done is set only after Result is stored, so a reader that sees Done true finds the
        // result under Lock.
        Done = true;
        Finished.Signal();
    }
};

namespace {

// At most kNameLookupLimit lookup threads run at once. A thread that has
// finished its lookup takes the next one waiting, so a lookup waits for a
// thread instead of a resolver that hangs making one per connect attempt.
// Lookups whose relay has given up on them are skipped.
class TLookupThreads {
public:
    using TShared = std::shared_ptr<TNameLookup::TShared>;

    static TLookupThreads& Get() {
        // Never destroyed: detached workers may still use it at exit.
        static auto* threads = new TLookupThreads;
        return *threads;
    }

    void Submit(const TShared& lookup) {
        {
            std::lock_guard lock(FLock);
            // At the limit the lookup is queued, held only weakly so that its owner can drop it.
            if (FRunning >= kNameLookupLimit) {
                FWaiting.push_back(lookup);
                return;
            }
            ++FRunning;
        }
        try {
            std::thread([this, lookup] { Work(lookup); }).detach();
        } catch (...) {
            std::lock_guard lock(FLock);
            --FRunning;
            throw;
        }
    }

private:
    void Work(TShared lookup) {
        NameThisThread("varnel-lookup");
        while (lookup) {
            lookup->Run();
            lookup = Next();
        }
    }

    // The next lookup still wanted, or null when this thread is to end.
    TShared Next() {
        std::lock_guard lock(FLock);
        // Entries whose TNameLookup is gone have expired and are popped without running.
        while (!FWaiting.empty()) {
            TShared next = FWaiting.front().lock();
            FWaiting.pop_front();
            if (next) return next;
        }
        // Decremented under the same lock Submit checks, so a lookup queued meanwhile is either
        // taken here or gets a thread of its own from Submit.
        --FRunning;
        return nullptr;
    }

    std::mutex FLock;
    int FRunning = 0;
    std::deque<std::weak_ptr<TNameLookup::TShared>> FWaiting;
};

}  // namespace

TNameLookup::TNameLookup(const TResolver& resolver, const std::string& host, int port)
    : FShared(std::make_shared<TShared>()) {
    FShared->Resolve = resolver ? resolver : TResolver(SystemResolve);
    FShared->Host = host;
    FShared->Port = port;
    // The worker's shared pointer keeps the block alive after this object is destroyed; the
    // queue's weak one does not.
    TLookupThreads::Get().Submit(FShared);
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
    // Moves the result out under the block's lock, as the worker may still hold the block.
    return std::move(FShared->Result);
}

}  // namespace varnel
