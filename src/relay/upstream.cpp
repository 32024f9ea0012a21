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
    FSession.reset();
    FSocket.Close();
    FReadWants = POLLIN;
    FWriteWants = POLLOUT;
    FEnded = false;
}

void TUpstream::StartTls(const TTlsClientContext& context, const std::string& host) {
    FSession.reset(SSL_new(context.Handle()));
    SSL* session = FSession.get();
    if (!session || !SSL_set_fd(session, FSocket.Fd())) throw std::bad_alloc();
    if (IsAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str());
    } else {
        // SSL_set_tlsext_host_name() without the macro's C cast.
        SSL_ctrl(session, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        SSL_set1_host(session, host.c_str());
    }
    SSL_set_connect_state(session);
}

TUpstream::TStep TUpstream::Handshake(std::string& reason) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(FSession.get());
    if (result == 1) return TStep::Done;
    const int error = SSL_get_error(FSession.get(), result);
    if (error == SSL_ERROR_WANT_READ) return TStep::WantRead;
    if (error == SSL_ERROR_WANT_WRITE) return TStep::WantWrite;
    if (error == SSL_ERROR_SYSCALL && WouldBlock(errno)) return TStep::WantRead;
    reason = HandshakeError(error);
    return TStep::Failed;
}

TUpstream::TTransfer TUpstream::Read(char* buffer, std::size_t size) {
    if (!FSession) {
        const ssize_t received = ::recv(FSocket.Fd(), buffer, size, 0);
        if (received > 0) return {TFlow::Bytes, static_cast<std::size_t>(received)};
        if (received < 0 && WouldBlock(errno)) return {TFlow::WouldBlock};
        return {TFlow::Ended};
    }
    // SSL_read gives one record (16 KiB at most) a call: fill the buffer from
    // every record there is now, so the relay sees a TLS download in reads
    // as large as a plain one's and sends in batches alike.
    if (FEnded) return {TFlow::Ended};
    std::size_t filled = 0;
    while (filled < size) {
        const TTransfer record = ReadRecord(buffer + filled, size - filled);
        if (record.Flow != TFlow::Bytes) {
            if (record.Flow == TFlow::Ended) FEnded = true;
            return filled > 0 ? TTransfer{TFlow::Bytes, filled} : record;
        }
        filled += record.Count;
    }
    return {TFlow::Bytes, filled};
}

TUpstream::TTransfer TUpstream::ReadRecord(char* buffer, std::size_t size) {
    // A failure reads errno, which an earlier call may have left at EAGAIN.
    ERR_clear_error();
    errno = 0;
    std::size_t read = 0;
    if (SSL_read_ex(FSession.get(), buffer, size, &read) == 1) {
        FReadWants = POLLIN;
        return {TFlow::Bytes, read};
    }
    switch (SSL_get_error(FSession.get(), 0)) {
        case SSL_ERROR_WANT_READ:
            FReadWants = POLLIN;
            return {TFlow::WouldBlock};
        case SSL_ERROR_WANT_WRITE:
            FReadWants = POLLOUT;
            return {TFlow::WouldBlock};
        case SSL_ERROR_SYSCALL:
            return {WouldBlock(errno) ? TFlow::WouldBlock : TFlow::Ended};
        default:
            return {TFlow::Ended};  // close_notify, a close without it, or a broken record
    }
}

TUpstream::TTransfer TUpstream::Write(const char* bytes, std::size_t size) {
    if (!FSession) {
        const ssize_t sent = ::send(FSocket.Fd(), bytes, size, MSG_NOSIGNAL);
        if (sent > 0) return {TFlow::Bytes, static_cast<std::size_t>(sent)};
        if (sent < 0 && !WouldBlock(errno)) return {TFlow::Failed};
        return {TFlow::WouldBlock};
    }
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    if (SSL_write_ex(FSession.get(), bytes, size, &written) == 1) {
        FWriteWants = POLLOUT;
        return {TFlow::Bytes, written};
    }
    switch (SSL_get_error(FSession.get(), 0)) {
        case SSL_ERROR_WANT_WRITE:
            FWriteWants = POLLOUT;
            return {TFlow::WouldBlock};
        case SSL_ERROR_WANT_READ:
            FWriteWants = POLLIN;
            return {TFlow::WouldBlock};
        case SSL_ERROR_SYSCALL:
            return {WouldBlock(errno) ? TFlow::WouldBlock : TFlow::Failed};
        default:
            return {TFlow::Failed};
    }
}

void TUpstream::ShutdownWrite() {
    if (!FSession) ::shutdown(FSocket.Fd(), SHUT_WR);
}

bool TUpstream::Buffered() const {
    return FSession && SSL_has_pending(FSession.get()) == 1;
}

}  // namespace varnel
