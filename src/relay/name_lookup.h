#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

struct TResolvedAddress {
    sockaddr_storage Address{};
    socklen_t Length = 0;
};

// The addresses in the resolver's order, or the reason there are none.
struct TLookupResult {
    std::vector<TResolvedAddress> Addresses;
    std::string Error;  // "name not found", ...; empty when addresses were found
};

// Starts a non-blocking connect to address, without delay on its sends.
// An invalid socket on failure (error: the error number); otherwise
// connected says whether it is connected already or still on its way
// (poll for POLLOUT, then ConnectError).
class TSocket;
TSocket StartConnect(const TResolvedAddress& address, bool& connected, int& error);
// After POLLOUT on a connecting socket: 0 when connected, else the error number.
int ConnectError(int fd);

// Resolves a server name and port; may block for as long as it likes.
using TResolver = std::function<TLookupResult(const std::string& host, int port)>;

// getaddrinfo() for stream sockets, IPv6 and IPv4 alike.
TLookupResult SystemResolve(const std::string& host, int port);

// One name lookup on a lookup thread. A system lookup can hang for minutes
// and cannot be cancelled; the relay waits on Fd() beside its other sockets
// and, when it gives up (a stop, its connect time), simply drops the
// lookup: the thread finishes on its own later and frees what it shares
// with this object. At most kNameLookupLimit lookups run at once; the rest
// wait for a thread, and one dropped while waiting never runs.
class TNameLookup {
public:
    struct TShared;

    // An empty resolver means SystemResolve. Throws std::system_error when
    // no thread can be started.
    TNameLookup(const TResolver& resolver, const std::string& host, int port);
    ~TNameLookup();
    TNameLookup(const TNameLookup&) = delete;
    TNameLookup& operator=(const TNameLookup&) = delete;

    // Readable once the lookup has finished.
    int Fd() const;
    bool Done() const;
    // After Done().
    TLookupResult Take();

private:
    std::shared_ptr<TShared> FShared;
};

}  // namespace varnel
