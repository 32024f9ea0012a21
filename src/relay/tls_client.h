#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "relay/connect_failure.h"

using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;

namespace varnel {

// OpenSSL's session and context owned by unique_ptr; the deleters are
// defined beside OpenSSL's headers, which stay out of this one.
struct TSslFree {
    void operator()(SSL* session) const;
};
using TSslSession = std::unique_ptr<SSL, TSslFree>;
struct TSslContextFree {
    void operator()(SSL_CTX* context) const;
};
using TSslContext = std::unique_ptr<SSL_CTX, TSslContextFree>;

// A TLS setting that cannot work, found at Start ("TLS CA File not found:
// /path"). The message is shown to the user as it stands.
class TTlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What every TLS connection to the news server shares: TLS 1.2 or newer, the
// system's trust store and the user's extra CA file. Made once at Start and
// shared read-only by the relays.
class TTlsClientContext {
public:
    // caFile empty: the system's trust store alone. Throws TTlsSetupError
    // when the file does not exist, is not a regular file (a FIFO would
    // block), cannot be read or holds no certificate.
    static std::shared_ptr<const TTlsClientContext> Create(const std::string& caFile);
    TTlsClientContext(const TTlsClientContext&) = delete;
    TTlsClientContext& operator=(const TTlsClientContext&) = delete;

    SSL_CTX* Handle() const { return FContext.get(); }

private:
    explicit TTlsClientContext(TSslContext context) : FContext(std::move(context)) {}
    TSslContext FContext;
};

// Certificates the user chose to trust although they failed verification,
// one per server ("host:port" -> "sha256:" and 64 hex digits). Host names
// know no case, so neither do the places (as the settings store's names).
// Read by the relays, added to by the relay service: any thread.
class TCertificatePins {
public:
    TCertificatePins() = default;
    explicit TCertificatePins(const std::map<std::string, std::string>& pins)
        : FPins(pins.begin(), pins.end()) {}

    std::optional<std::string> Find(const std::string& place) const;
    void Trust(const std::string& place, const std::string& fingerprint);

private:
    struct TPlaceLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    mutable std::mutex FLock;
    std::map<std::string, std::string, TPlaceLess> FPins;
};

// After a finished handshake: whether the server's certificate may be used.
// A certificate that verified, or whose fingerprint is the one pinned for
// the place, is accepted. Otherwise failure says why, with the
// certificate's details so the user can choose to trust it.
bool AcceptServerCertificate(SSL* session, const std::string& host, int port, const TCertificatePins* pins,
                             TConnectFailure& failure);

}  // namespace varnel
