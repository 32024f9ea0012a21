#include "relay/tls_client.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "relay/openssl_handles.h"

namespace varnel {

namespace {

constexpr char kTls12Ciphers[] =
    "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:ECDHE+AES:DHE+AES:!aNULL:!eNULL";

// OpenSSL's read buffer of a connection: four records of 16 KiB and their
// overhead per socket read. Touched only as far as a read fills it.
constexpr std::size_t kTlsReadAhead = 64 * 1024 + 4 * 256;

std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string NameText(const X509_NAME* name) {
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time) {
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    ASN1_TIME_print(bio.get(), time);
    return BioText(bio.get());
}

std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// The reason for the newsreader's line, and the same in the dialog's words.
void DescribeVerifyError(long error, const std::string& host, TConnectFailure& failure) {
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            failure.Reason = failure.PlainReason = "certificate expired";
            break;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            failure.Reason = failure.PlainReason = "certificate not yet valid";
            break;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            failure.Reason = "certificate not valid for this name";
            failure.PlainReason = "certificate not valid for " + host;
            break;
        default:
            failure.Reason = failure.PlainReason = "certificate not trusted";
            break;
    }
}

// Opened without waiting, so that a FIFO cannot hold up Start until some
// writer comes (nor keep Ctrl+C from ending it); only a regular file is read.
std::FILE* OpenCaFile(const std::string& caFile) {
    const int fd = ::open(caFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw TTlsSetupError("TLS CA File not found: " + caFile);
        throw TTlsSetupError("TLS CA File cannot be read: " + caFile + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw TTlsSetupError("TLS CA File is not a regular file: " + caFile);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw TTlsSetupError("TLS CA File cannot be read: " + caFile + ": " + std::strerror(error));
    }
    return file;
}

}  // namespace

std::shared_ptr<const TTlsClientContext> TTlsClientContext::Create(const std::string& caFile) {
    // Read the file first: its problems are the user's to mend and need a
    // message of their own, which OpenSSL's loader would not give.
    std::vector<TCertificate> extra;
    if (!caFile.empty()) {
        std::FILE* file = OpenCaFile(caFile);
        while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
            extra.emplace_back(certificate);
        std::fclose(file);
        ERR_clear_error();  // the end of the file shows as an error
        if (extra.empty()) throw TTlsSetupError("TLS CA File holds no certificate: " + caFile);
    }
    TSslContext owned(SSL_CTX_new(TLS_client_method()));
    if (!owned) throw TTlsSetupError("TLS cannot be set up: out of memory");
    SSL_CTX* context = owned.get();
    auto made = std::shared_ptr<const TTlsClientContext>(new TTlsClientContext(std::move(owned)));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // TLS 1.2 only with a forward-secret key exchange (ECDHE or DHE): a key
    // that leaks later must not open recorded sessions. TLS 1.3's suites
    // all are.
    if (SSL_CTX_set_cipher_list(context, kTls12Ciphers) != 1)
        throw TTlsSetupError("TLS cannot be set up: no cipher suite available");
    // The certificate is checked once, after the handshake; a renegotiation
    // could bring another one unchecked.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // Verified after the handshake, where a pinned certificate can still be
    // accepted and a refused one described (AcceptServerCertificate).
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const TCertificate& certificate : extra) X509_STORE_add_cert(store, certificate.get());
    // A server that closes without close_notify ends the relay like a plain
    // close: what was whole has gone on, a partial line is dropped.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The request copy grows between passes while a write waits.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A download read from the socket many records at a time rather than in
    // two calls a record (its header, then its body): on loopback the calls
    // cost more than the decryption (see bench/relay, console_goals_bench).
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, kTlsReadAhead);
    return made;
}

void TSslFree::operator()(SSL* session) const {
    SSL_free(session);
}

void TSslContextFree::operator()(SSL_CTX* context) const {
    SSL_CTX_free(context);
}

// ASCII case only, as DNS and the settings store fold it, whatever the locale.
bool TCertificatePins::TPlaceLess::operator()(const std::string& a, const std::string& b) const {
    const auto folded = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return folded(x) < folded(y); });
}

std::optional<std::string> TCertificatePins::Find(const std::string& place) const {
    std::lock_guard lock(FLock);
    auto it = FPins.find(place);
    if (it == FPins.end()) return std::nullopt;
    return it->second;
}

void TCertificatePins::Trust(const std::string& place, const std::string& fingerprint) {
    std::lock_guard lock(FLock);
    // The place as the user wrote it now replaces an older spelling.
    FPins.erase(place);
    FPins.emplace(place, fingerprint);
}

bool AcceptServerCertificate(SSL* session, const std::string& host, int port, const TCertificatePins* pins,
                             TConnectFailure& failure) {
    TCertificate certificate(SSL_get1_peer_certificate(session));
    if (!certificate) {
        failure.Reason = "the server sent no certificate";
        return false;
    }
    const long verified = SSL_get_verify_result(session);
    if (verified == X509_V_OK) return true;
    const std::string fingerprint = Fingerprint(certificate.get());
    const std::optional<std::string> pinned = pins ? pins->Find(ServerPlace(host, port)) : std::nullopt;
    if (pinned && *pinned == fingerprint) return true;
    if (pinned) {
        failure.Reason = failure.PlainReason = "certificate changed since it was trusted";
        failure.PinChanged = true;
    } else {
        DescribeVerifyError(verified, host, failure);
    }
    TCertificateDetails details;
    details.Subject = NameText(X509_get_subject_name(certificate.get()));
    details.Issuer = NameText(X509_get_issuer_name(certificate.get()));
    details.NotBefore = TimeText(X509_get0_notBefore(certificate.get()));
    details.NotAfter = TimeText(X509_get0_notAfter(certificate.get()));
    details.Fingerprint = fingerprint;
    failure.Certificate = details;
    return false;
}

}  // namespace varnel
