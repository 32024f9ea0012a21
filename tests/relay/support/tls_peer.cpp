/*
 * Makes test certificates and runs a TLS news server on 127.0.0.1. TTestCertificates::Get builds
 * an EC test CA and signed or self-signed leaves once per process, and PemFingerprint and
 * TTempFolder help hand them to the relay. TTlsNewsServer accepts on one thread and serves each
 * connection on another. Serve completes the handshake, then shuttles plaintext between the client
 * and a fresh connection to the scripted TLoopbackNewsServer, writing TLS output through a memory
 * BIO so the options can pace, corrupt or close it. With options.Reply set, ServeReply answers
 * lines itself and no backend exists. One byte written to the stop pipe, never read, keeps it
 * readable and so wakes the accept loop and every session's poll.
 */
#include "tls_peer.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "relay/openssl_handles.h"

namespace varnel::test {

namespace {

// Throws std::runtime_error naming the failed step.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

TKey NewKey() {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "EVP_PKEY_Q_keygen");
    return key;
}

// The context gives both issuer and subject, which extensions such as the subject key identifier
// need. X509_add_ext stores a copy, so the extension is freed here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct TMade {
    TCertificate Certificate;
    TKey Key;
};

// issuer null: self-signed. Validity in seconds from now.
TMade MakeCertificate(const char* commonName, const char* altNames, bool authority, const TMade* issuer,
                      long notBefore, long notAfter) {
    // Each call takes the next serial, so the certificates sharing the CA have distinct serials.
    static long serial = 1;
    TMade made{TCertificate(X509_new()), NewKey()};
    X509* certificate = made.Certificate.get();
    Check(certificate != nullptr, "X509_new");
    // Value 2 selects X.509 version 3, needed for the extensions below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_set_pubkey(certificate, made.Key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Varnel tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer ? issuer->Certificate.get() : certificate;
    // Runs after the subject entries are added, so a self-signed certificate's issuer copies its
    // complete subject.
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    AddExtension(certificate, signer, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(certificate, signer, NID_subject_alt_name, altNames);
    }
    // Self-signed certificates are signed with their own key, others with the issuer's.
    Check(X509_sign(certificate, issuer ? issuer->Key.get() : made.Key.get(), EVP_sha256()) > 0, "X509_sign");
    return made;
}

// Memory BIO data is not NUL-terminated, so the returned length bounds the copy.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

TTestCertificate Pem(const TMade& made) {
    TBio certificate(BIO_new(BIO_s_mem()));
    TBio key(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificate.get(), made.Certificate.get());
    // A null cipher writes the private key unencrypted.
    PEM_write_bio_PrivateKey(key.get(), made.Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {BioText(certificate.get()), BioText(key.get())};
}

constexpr long kDay = 24 * 60 * 60;
constexpr const char* kLocalNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

// Holds null when the PEM does not parse.
TCertificate ReadCertificate(const std::string& pem) {
    TBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return TCertificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

const TTestCertificates& TTestCertificates::Get() {
    // A function-local static, built once on first use and shared by every later call.
    static const TTestCertificates kMade = [] {
        TTestCertificates all;
        TMade authority = MakeCertificate("Varnel Test CA", "", true, nullptr, -kDay, 30 * kDay);
        all.CaPem = Pem(authority).CertificatePem;
        all.Valid = Pem(MakeCertificate("localhost", kLocalNames, false, &authority, -kDay, 30 * kDay));
        // Valid from 30 days ago until yesterday, so it has already expired.
        all.Expired = Pem(MakeCertificate("localhost", kLocalNames, false, &authority, -30 * kDay, -kDay));
        all.WrongName = Pem(MakeCertificate("news.elsewhere.test", "DNS:news.elsewhere.test", false,
                                            &authority, -kDay, 30 * kDay));
        all.SelfSigned = Pem(MakeCertificate("localhost", kLocalNames, false, nullptr, -kDay, 30 * kDay));
        // Same names and validity as SelfSigned but a fresh key, so the two fingerprints differ.
        all.OtherSelfSigned =
            Pem(MakeCertificate("localhost", kLocalNames, false, nullptr, -kDay, 30 * kDay));
        return all;
    }();
    return kMade;
}

std::string PemFingerprint(const std::string& certificatePem) {
    TCertificate certificate = ReadCertificate(certificatePem);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate.get(), EVP_sha256(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: each digest byte becomes two lowercase hex digits.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

TTempFolder::TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-tls-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the created
    // folder's name.
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    FPath = pattern;
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::filesystem::remove_all(FPath, ignored);
}

std::string TTempFolder::Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = FPath / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

struct TTlsNewsServer::TSession {
    explicit TSession(int fd) : Fd(fd) {}
    ~TSession() {
        if (Fd >= 0) ::close(Fd);
    }
    int Fd;
    std::thread Thread;
};

TTlsNewsServer::TTlsNewsServer(TLoopbackNewsServer::TScript script, const TTestCertificate& certificate,
                               TTlsServerOptions options)
    : FBackend(options.Reply ? nullptr : std::make_unique<TLoopbackNewsServer>(std::move(script))),
      FOptions(std::move(options)) {
    // OpenSSL writes its alerts with write(): a client gone first must give
    // this test process EPIPE, not end it.
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    Check(context != nullptr, "SSL_CTX_new");
    FContext = context;
    // No TLS 1.3 session tickets are sent after the handshake.
    SSL_CTX_set_num_tickets(context, 0);
    if (!FOptions.Tls12Ciphers.empty()) {
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        Check(SSL_CTX_set_cipher_list(context, FOptions.Tls12Ciphers.c_str()) == 1,
              "SSL_CTX_set_cipher_list");
    }
    // Renegotiation exists only up to TLS 1.2.
    if (FOptions.RequestRenegotiation) SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    TCertificate x509 = ReadCertificate(certificate.CertificatePem);
    TBio keyBio(BIO_new_mem_buf(certificate.KeyPem.data(), static_cast<int>(certificate.KeyPem.size())));
    TKey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // The context takes its own references, so x509 and key can be released when this scope ends.
    Check(
        SSL_CTX_use_certificate(context, x509.get()) == 1 && SSL_CTX_use_PrivateKey(context, key.get()) == 1,
        "SSL_CTX_use_certificate");

    // Written once by the destructor and never read. The pipe then stays readable for the accept
    // loop and every session's poll.
    Check(::pipe2(FStopPipe, O_CLOEXEC) == 0, "pipe2");
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(FListenFd, 16) == 0,
          "listen");
    socklen_t length = sizeof address;
    ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTlsNewsServer::~TTlsNewsServer() {
    // The stop byte comes first. Session sockets are then shut down to wake any session still
    // blocked in SSL_accept, which does not watch the pipe. The backend is reset last, after every
    // session's connection to it has ended.
    [[maybe_unused]] ssize_t n = ::write(FStopPipe[1], "x", 1);
    FAcceptThread.join();
    {
        std::lock_guard lock(FMutex);
        for (auto& session : FSessions) ::shutdown(session->Fd, SHUT_RDWR);
    }
    for (auto& session : FSessions) session->Thread.join();
    FSessions.clear();
    ::close(FListenFd);
    ::close(FStopPipe[0]);
    ::close(FStopPipe[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(FContext));
    FBackend.reset();
}

bool TTlsNewsServer::WaitAccepted(int count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (FAccepted < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool TTlsNewsServer::WaitOpen(int count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waits for equality, so it can also wait for the count to drop, for example to 0.
    while (FOpen != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string TTlsNewsServer::LastServerName() const {
    std::lock_guard lock(FMutex);
    return FServerName;
}

void TTlsNewsServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
        // A failed poll is retried. The stop pipe is checked before accept4, so stopping wins over
        // a waiting connection.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++FAccepted;
        ++FOpen;
        std::lock_guard lock(FMutex);
        FSessions.push_back(std::make_unique<TSession>(fd));
        TSession& session = *FSessions.back();
        // FOpen drops when Serve returns, but the session stays in the list until the destructor
        // joins it and closes its descriptor.
        session.Thread = std::thread([this, &session] {
            Serve(session);
            --FOpen;
        });
    }
}

void TTlsNewsServer::Serve(TSession& session) {
    // A 10 s receive limit bounds blocking socket reads such as those inside SSL_accept.
    timeval limit{10, 0};
    ::setsockopt(session.Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(FContext));
    SSL_set_fd(ssl, session.Fd);
    // A failed handshake ends the session without counting it. The shutdown makes the client see
    // the close, and the descriptor is closed with the TSession.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ::shutdown(session.Fd, SHUT_RDWR);
        return;
    }
    if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
        std::lock_guard lock(FMutex);
        FServerName = name;
    }
    ++FHandshakes;
    if (FOptions.Reply) {
        ServeReply(ssl, session.Fd);
        SSL_free(ssl);
        ::shutdown(session.Fd, SHUT_RDWR);
        return;
    }
    // From here TLS writes collect in memory and go out as the options say.
    BIO* out = BIO_new(BIO_s_mem());
    // The socket stays the read side. SSL now owns the memory BIO, and SSL_free frees it.
    SSL_set0_wbio(ssl, out);
    bool corrupt = false;  // the greeting has gone out
    auto flush = [&] {
        char chunk[16384];
        int n;
        while ((n = BIO_read(out, chunk, sizeof chunk)) > 0) {
            // Once the greeting is out, the last byte of every chunk taken from the BIO is changed
            // by the XOR.
            if (corrupt) chunk[n - 1] = static_cast<char>(chunk[n - 1] ^ 0x55);
            const std::size_t piece = FOptions.ByteAtATime ? 1 : static_cast<std::size_t>(n);
            for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
                const ssize_t sent =
                    ::send(session.Fd, chunk + done, std::min(piece, static_cast<std::size_t>(n) - done),
                           MSG_NOSIGNAL);
                if (sent <= 0) return;
                done += static_cast<std::size_t>(sent);
                // A paced send: each byte reaches the relay in a read of its own.
                if (FOptions.ByteAtATime) std::this_thread::sleep_for(100us);
            }
        }
    };
    // Each TLS connection gets its own backend connection and so its own script session.
    TPeerSocket backend = TPeerSocket::Connect(FBackend->Port());
    std::vector<char> bytes(16384);
    char* const buffer = bytes.data();
    const int bufferSize = static_cast<int>(bytes.size());
    for (;;) {
        pollfd fds[3] = {{session.Fd, POLLIN, 0}, {backend.Fd(), POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
        // Plaintext already decrypted inside SSL does not show on the socket, so poll is skipped
        // while any is pending. fds[0] and fds[1] then keep revents 0.
        if (SSL_pending(ssl) == 0 && ::poll(fds, 3, -1) < 0) continue;
        if (fds[2].revents) break;
        if (SSL_pending(ssl) > 0 || fds[0].revents) {
            const int n = SSL_read(ssl, buffer, bufferSize);
            // SSL_read can itself produce TLS output, such as handshake messages during a
            // renegotiation, so the memory BIO is flushed after every read.
            flush();
            if (n <= 0) break;
            if (!backend.SendAll(std::string_view(buffer, static_cast<std::size_t>(n)))) break;
        }
        if (fds[1].revents) {
            const ssize_t n = ::recv(backend.Fd(), buffer, bytes.size(), 0);
            if (n <= 0) {
                // A backend close ends the session, with a close_notify only when the options ask
                // for one.
                if (FOptions.CloseNotify) SSL_shutdown(ssl);
                flush();
                break;
            }
            SSL_write(ssl, buffer, static_cast<int>(n));
            // Requested once, after the first backend data is written. SSL_total_renegotiations
            // counts started renegotiations, so this does not repeat.
            if (FOptions.RequestRenegotiation && SSL_total_renegotiations(ssl) == 0) {
                SSL_renegotiate(ssl);
                SSL_do_handshake(ssl);  // the HelloRequest; the rest comes with the client's answer
            }
            flush();
            // Set after the first backend flush, so the greeting always goes out intact.
            corrupt = FOptions.CorruptAfterGreeting;
        }
    }
    // Counts only a close_notify actually received from the client.
    if ((SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0) ++FCloseNotifies;
    // A renegotiation that completed made the client's Finished message anew.
    if (FOptions.RequestRenegotiation && SSL_total_renegotiations(ssl) > 0 && !SSL_renegotiate_pending(ssl))
        ++FRenegotiations;
    SSL_free(ssl);
    ::shutdown(session.Fd, SHUT_RDWR);
}

// A buffer BIO of 256 KiB sits over a socket BIO made with BIO_NOCLOSE, so the descriptor stays
// owned by the TSession. TLS records gather there and go out when it fills or is flushed.
void TTlsNewsServer::ServeReply(ssl_st* ssl, int fd) {
    constexpr int kSendSize = 256 * 1024;
    BIO* buffered = BIO_new(BIO_f_buffer());
    BIO_set_write_buffer_size(buffered, kSendSize);
    BIO_push(buffered, BIO_new_socket(fd, BIO_NOCLOSE));
    SSL_set0_wbio(ssl, buffered);
    // Writes in pieces of at most 256 KiB, then flushes. Returns false on a failed write or flush,
    // and the session then ends.
    auto send = [&](std::string_view text) {
        while (!text.empty()) {
            const int piece = static_cast<int>(std::min<std::size_t>(text.size(), kSendSize));
            if (SSL_write(ssl, text.data(), piece) <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(piece));
        }
        return BIO_flush(buffered) == 1;
    };
    if (!send("200 ready\r\n")) return;
    std::string lines;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
        if (SSL_pending(ssl) == 0 && ::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return;
        lines.append(buffer, static_cast<std::size_t>(n));
        // Each complete CRLF line gets one reply, and a partial line waits for more. For example,
        // reading "A\r\nB" sends one reply and keeps "B".
        for (std::size_t end; (end = lines.find("\r\n")) != std::string::npos;) {
            lines.erase(0, end + 2);
            if (!send(*FOptions.Reply)) return;
        }
    }
}

}  // namespace varnel::test
