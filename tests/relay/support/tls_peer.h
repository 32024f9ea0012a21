#pragma once

// TLS for the relay tests and benchmarks: certificates made on the spot
// with OpenSSL (a test CA and leaves valid, expired, for another name and
// self-signed; no key is ever committed) and a TLS news server on 127.0.0.1
// that terminates TLS in front of a scripted TLoopbackNewsServer.

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "loopback_peer.h"

struct ssl_st;  // OpenSSL's SSL

namespace varnel::test {

// One certificate and its private key, both PEM.
struct TTestCertificate {
    std::string CertificatePem;
    std::string KeyPem;
};

// Made once per process (key generation is the slow part).
struct TTestCertificates {
    std::string CaPem;                 // the test CA, to give the relay as its CA file
    TTestCertificate Valid;            // localhost and 127.0.0.1, issued by the CA
    TTestCertificate Expired;          // as Valid, but its time has passed
    TTestCertificate WrongName;        // news.elsewhere.test, issued by the CA
    TTestCertificate SelfSigned;       // localhost and 127.0.0.1, issued by itself
    TTestCertificate OtherSelfSigned;  // the same names, another key

    static const TTestCertificates& Get();
};

// "sha256:" and 64 hex digits of a PEM certificate.
std::string PemFingerprint(const std::string& certificatePem);

// A temporary folder removed with everything in it.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    // Writes text to a file of that name in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path FPath;
};

struct TTlsServerOptions {
    // Ends each session with close_notify, or just closes the socket.
    bool CloseNotify = true;
    // Sends every byte of TLS records in a segment of its own.
    bool ByteAtATime = false;
    // Not empty: TLS 1.2 at most, with only these cipher suites.
    std::string Tls12Ciphers{};
    // TLS 1.2: asks the client to renegotiate after the first bytes it sends.
    bool RequestRenegotiation = false;
    // Damages a byte of every record after the greeting's, so the client's
    // check of the record fails.
    bool CorruptAfterGreeting = false;
    // Not null: each session greets ("200 ready") and answers every line it
    // reads with this reply itself, encrypted in records that gather into
    // sends of 256 KiB, with no script's server behind it: as cheap as a real
    // TLS server, for the benchmarks. The script is not run; ByteAtATime has
    // no effect. The reply must outlive the server.
    const std::string* Reply = nullptr;
};

// A TLS news server on 127.0.0.1: each accepted connection gets the TLS
// handshake with the given certificate, then its plaintext goes to and from
// a session of the script's server. The destructor stops every session.
class TTlsNewsServer {
public:
    TTlsNewsServer(TLoopbackNewsServer::TScript script, const TTestCertificate& certificate,
                   TTlsServerOptions options = {});
    ~TTlsNewsServer();
    TTlsNewsServer(const TTlsNewsServer&) = delete;
    TTlsNewsServer& operator=(const TTlsNewsServer&) = delete;

    int Port() const { return FPort; }
    int Accepted() const { return FAccepted; }
    // Connections accepted and not yet ended by either side.
    int Open() const { return FOpen; }
    bool WaitOpen(int count, std::chrono::milliseconds timeout = 5s) const;
    // TLS handshakes that completed.
    int Handshakes() const { return FHandshakes; }
    // Sessions the client ended with its close_notify.
    int CloseNotifies() const { return FCloseNotifies; }
    // Renegotiations a client went through.
    int Renegotiations() const { return FRenegotiations; }
    bool WaitAccepted(int count, std::chrono::milliseconds timeout = 5s) const;
    // The server name (SNI) the last client sent; empty when none.
    std::string LastServerName() const;
    TLoopbackNewsServer& Backend() { return *FBackend; }

private:
    struct TSession;
    void AcceptLoop();
    void Serve(TSession& session);
    void ServeReply(ssl_st* ssl, int fd);

    std::unique_ptr<TLoopbackNewsServer> FBackend;
    TTlsServerOptions FOptions;
    void* FContext = nullptr;  // SSL_CTX
    int FListenFd = -1;
    int FStopPipe[2] = {-1, -1};
    int FPort = 0;
    std::atomic<int> FAccepted{0};
    std::atomic<int> FOpen{0};
    std::atomic<int> FHandshakes{0};
    std::atomic<int> FRenegotiations{0};
    std::atomic<int> FCloseNotifies{0};
    mutable std::mutex FMutex;
    std::string FServerName;
    std::list<std::unique_ptr<TSession>> FSessions;
    std::thread FAcceptThread;
};

}  // namespace varnel::test
