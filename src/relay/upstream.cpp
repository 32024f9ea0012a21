#include "relay/upstream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace varnel {

namespace {

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string HandshakeError(int error) {
    if (error == SSL_ERROR_SSL) {
        const unsigned long code = ERR_peek_last_error();
        if (ERR_GET_REASON(code) == SSL_R_WRONG_VERSION_NUMBER ||
            ERR_GET_REASON(code) == SSL_R_PACKET_LENGTH_TOO_LONG)
            return "TLS handshake failed: the server does not speak TLS on this port";
        const char* text = ERR_reason_error_string(code);
        return std::string("TLS handshake failed: ") + (text ? text : "protocol error");
    }
    if (error == SSL_ERROR_ZERO_RETURN ||
        (error == SSL_ERROR_SYSCALL && (errno == 0 || errno == ECONNRESET || errno == EPIPE)))
        return "TLS handshake failed: the server closed the connection";
    return std::string("TLS handshake failed: ") + std::strerror(errno);
}

}  // namespace

TUpstream::TUpstream() : FReadWants(POLLIN), FWriteWants(POLLOUT) {}

TUpstream::~TUpstream() {
    Close();
}

void TUpstream::Attach(TSocket socket) {
    Close();
    FSocket = std::move(socket);
}

void TUpstream::Close() {
    if (FSession) {
        SSL_free(FSession);
        FSession = nullptr;
    }
    FSocket.Close();
    FReadWants = POLLIN;
    FWriteWants = POLLOUT;
    FEnded = false;
}

void TUpstream::StartTls(const TTlsClientContext& context, const std::string& host) {
    FSession = SSL_new(context.Handle());
    if (!FSession || !SSL_set_fd(FSession, FSocket.Fd())) throw std::bad_alloc();
    if (IsAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSession), host.c_str());
    } else {
        // SSL_set_tlsext_host_name() without the macro's C cast.
        SSL_ctrl(FSession, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        SSL_set1_host(FSession, host.c_str());
    }
    SSL_set_connect_state(FSession);
}

TUpstream::TStep TUpstream::Handshake(std::string& reason) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(FSession);
    if (result == 1) return TStep::Done;
    const int error = SSL_get_error(FSession, result);
    if (error == SSL_ERROR_WANT_READ) return TStep::WantRead;
    if (error == SSL_ERROR_WANT_WRITE) return TStep::WantWrite;
    if (error == SSL_ERROR_SYSCALL && WouldBlock(errno)) return TStep::WantRead;
    reason = HandshakeError(error);
    return TStep::Failed;
}

long TUpstream::Read(char* buffer, std::size_t size) {
    if (!FSession) {
        const ssize_t received = ::recv(FSocket.Fd(), buffer, size, 0);
        if (received < 0) return WouldBlock(errno) ? -1 : 0;
        return received;
    }
    // SSL_read gives one record (16 KiB at most) a call: fill the buffer from
    // every record there is now, so the relay sees a TLS download in reads
    // as large as a plain one's and sends in batches alike.
    if (FEnded) return 0;
    std::size_t filled = 0;
    while (filled < size) {
        const long read = ReadRecord(buffer + filled, size - filled);
        if (read == 0) FEnded = true;
        if (read <= 0) return filled > 0 ? static_cast<long>(filled) : read;
        filled += static_cast<std::size_t>(read);
    }
    return static_cast<long>(filled);
}

long TUpstream::ReadRecord(char* buffer, std::size_t size) {
    // A failure reads errno, which an earlier call may have left at EAGAIN.
    ERR_clear_error();
    errno = 0;
    std::size_t read = 0;
    if (SSL_read_ex(FSession, buffer, size, &read) == 1) {
        FReadWants = POLLIN;
        return static_cast<long>(read);
    }
    switch (SSL_get_error(FSession, 0)) {
        case SSL_ERROR_WANT_READ:
            FReadWants = POLLIN;
            return -1;
        case SSL_ERROR_WANT_WRITE:
            FReadWants = POLLOUT;
            return -1;
        case SSL_ERROR_SYSCALL:
            return WouldBlock(errno) ? -1 : 0;
        default:
            return 0;  // close_notify, a close without it, or a broken record
    }
}

long TUpstream::Write(const char* bytes, std::size_t size) {
    if (!FSession) {
        const ssize_t sent = ::send(FSocket.Fd(), bytes, size, MSG_NOSIGNAL);
        if (sent < 0) return WouldBlock(errno) ? 0 : -1;
        return sent;
    }
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    if (SSL_write_ex(FSession, bytes, size, &written) == 1) {
        FWriteWants = POLLOUT;
        return static_cast<long>(written);
    }
    switch (SSL_get_error(FSession, 0)) {
        case SSL_ERROR_WANT_WRITE:
            FWriteWants = POLLOUT;
            return 0;
        case SSL_ERROR_WANT_READ:
            FWriteWants = POLLIN;
            return 0;
        case SSL_ERROR_SYSCALL:
            return WouldBlock(errno) ? 0 : -1;
        default:
            return -1;
    }
}

void TUpstream::ShutdownWrite() {
    if (!FSession) ::shutdown(FSocket.Fd(), SHUT_WR);
}

bool TUpstream::Buffered() const {
    return FSession && SSL_has_pending(FSession) == 1;
}

}  // namespace varnel
