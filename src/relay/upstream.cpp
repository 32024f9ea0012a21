/*
 * The server side of a relay: a socket, optionally wrapped in an OpenSSL session. The caller
 * Attaches a socket, may StartTls, repeats Handshake until Done, then calls Read and Write.
 * FReadWants and FWriteWants record which poll event the last TLS read or write is waiting on,
 * since TLS may need to write in order to read. The first failure's text is kept in FFailure.
 * Close resets every field, so the object can take another Attach.
 */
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

bool IsAddressLiteral(const std::string& host) {
    // Sized for an in6_addr, which also holds an in_addr, so one buffer serves both tests.
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string HandshakeError(int error) {
    // These two reasons are reported as a port that does not speak TLS. A SYSCALL error with errno
    // 0, a reset or a broken pipe is reported as a close; anything else is reported with errno's
    // text.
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
    // SSL_shutdown is tried only after a finished handshake without a fatal error. The error queue
    // is cleared before and after, so nothing is left over for a later call on this thread.
    if (FSession && !FFatal && SSL_is_init_finished(FSession.get()) == 1) {
        // The socket does not wait: a close_notify it cannot take now is
        // not sent, and the close is one all the same.
        ERR_clear_error();
        SSL_shutdown(FSession.get());
        ERR_clear_error();
    }
    FSession.reset();
    FSocket.Close();
    FReadWants = POLLIN;
    FWriteWants = POLLOUT;
    FEnded = false;
    FFailure.clear();
    FFatal = false;
    FRenegotiationRefused = false;
    FAlertReceived = -1;
}

void TUpstream::TlsMessage(int writing, int, int contentType, const void* bytes, std::size_t length, SSL*,
                           void* upstream) {
    // An alert record is two bytes, level then description; shorter or other records are ignored.
    if (contentType != SSL3_RT_ALERT || length < 2) return;
    auto& self = *static_cast<TUpstream*>(upstream);
    const auto* alert = static_cast<const unsigned char*>(bytes);
    // The flag is set when we send no_renegotiation, so the failure text can say why the server
    // then gave up.
    if (writing == 1 && alert[1] == SSL_AD_NO_RENEGOTIATION) self.FRenegotiationRefused = true;
    // A warning (unrecognized_name in a handshake, user_canceled before a
    // close) ends nothing: only a fatal alert names why a connection ended.
    if (writing == 0 && alert[0] == SSL3_AL_FATAL) self.FAlertReceived = alert[1];
}

void TUpstream::Failed(int error) {
    // The first failure wins; later errors do not overwrite it.
    if (FFailure.empty()) FFailure = "server connection failed: " + ErrorReason(error);
}

void TUpstream::TlsFailed(int error) {
    // A fatal error makes Close skip SSL_shutdown.
    FFatal = FFatal || error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL;
    if (!FFailure.empty()) return;
    std::string text = "TLS failed: ";
    if (FRenegotiationRefused) text += "the server asked to renegotiate, which Varnel refuses; ";
    // The text is built in this order: a received fatal alert, the library's reason, errno, then
    // the renegotiation note. A plain close leaves FFailure empty.
    if (FAlertReceived >= 0) {
        text +=
            std::string("the server sent the alert \"") + SSL_alert_desc_string_long(FAlertReceived) + "\"";
    } else if (error == SSL_ERROR_SSL) {
        const char* reason = ERR_reason_error_string(ERR_peek_last_error());
        text += reason ? reason : "protocol error";
    } else if (error == SSL_ERROR_SYSCALL && errno != 0) {
        text += ErrorReason(errno);
    } else if (FRenegotiationRefused) {
        text += "then it closed the connection";
    } else {
        return;  // a close, with or without close_notify
    }
    FFailure = text;
}

void TUpstream::StartTls(const TTlsClientContext& context, const std::string& host) {
    FSession.reset(SSL_new(context.Handle()));
    SSL* session = FSession.get();
    // Both a failed SSL_new and a failed SSL_set_fd are thrown as bad_alloc.
    if (!session || !SSL_set_fd(session, FSocket.Fd())) throw std::bad_alloc();
    // An IP literal is checked against the certificate's addresses and sends no SNI; a name gets
    // both SNI and a host name check.
    if (IsAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str());
    } else {
        // SSL_set_tlsext_host_name() without the macro's C cast.
        SSL_ctrl(session, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        SSL_set1_host(session, host.c_str());
    }
    SSL_set_msg_callback(session, &TUpstream::TlsMessage);
    // The callback reaches this object through the argument; the object owns the session, so it
    // outlives it.
    SSL_set_msg_callback_arg(session, this);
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
    // A syscall error whose errno means "try again" is treated as waiting for input.
    if (error == SSL_ERROR_SYSCALL && WouldBlock(errno)) return TStep::WantRead;
    FFatal = true;
    reason = HandshakeError(error);
    return TStep::Failed;
}

TTransfer TUpstream::Read(char* buffer, std::size_t size) {
    if (!FSession) {
        const TTransfer received = ReadSocket(FSocket.Fd(), buffer, size);
        if (received.Flow != TFlow::Failed) return received;
        // A plain socket failure is reported as Ended, so the relay ends as on a close, with the
        // reason in FFailure.
        Failed(received.Error);
        return {TFlow::Ended};
    }
    // SSL_read gives one record (16 KiB at most) a call: fill the buffer from
    // every record there is now, so the relay sees a TLS download in reads
    // as large as a plain one's and sends in batches alike.
    if (FEnded) return {TFlow::Ended};
    std::size_t filled = 0;
    // For example, size 64 KiB with 16 KiB records takes four ReadRecord calls. If the third
    // returns WouldBlock, 32 KiB is returned as Bytes.
    while (filled < size) {
        const TTransfer record = ReadRecord(buffer + filled, size - filled);
        if (record.Flow != TFlow::Bytes) {
            // An end seen after bytes is remembered in FEnded, so those bytes go out first and the
            // next Read returns Ended.
            if (record.Flow == TFlow::Ended) FEnded = true;
            return filled > 0 ? TTransfer{TFlow::Bytes, filled} : record;
        }
        filled += record.Count;
    }
    return {TFlow::Bytes, filled};
}

TTransfer TUpstream::ReadRecord(char* buffer, std::size_t size) {
    // A failure reads errno, which an earlier call may have left at EAGAIN.
    ERR_clear_error();
    errno = 0;
    std::size_t read = 0;
    if (SSL_read_ex(FSession.get(), buffer, size, &read) == 1) {
        FReadWants = POLLIN;
        return {TFlow::Bytes, read};
    }
    const int error = SSL_get_error(FSession.get(), 0);
    switch (error) {
        case SSL_ERROR_WANT_READ:
            FReadWants = POLLIN;
            return {TFlow::WouldBlock};
        case SSL_ERROR_WANT_WRITE:
            // TLS needs to write before it can read, so the caller polls for POLLOUT.
            FReadWants = POLLOUT;
            return {TFlow::WouldBlock};
        case SSL_ERROR_SYSCALL:
            if (WouldBlock(errno)) return {TFlow::WouldBlock};
            break;
        default:
            break;
    }
    // close_notify, a close without it, an alert or a broken record.
    TlsFailed(error);
    return {TFlow::Ended};
}

TTransfer TUpstream::Write(const char* bytes, std::size_t size) {
    if (!FSession) {
        const TTransfer sent = WriteSocket(FSocket.Fd(), bytes, size);
        // A plain failure is recorded but still returned as Failed.
        if (sent.Flow == TFlow::Failed) Failed(sent.Error);
        return sent;
    }
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    // Partial writes are enabled in the context, so written can be less than size.
    if (SSL_write_ex(FSession.get(), bytes, size, &written) == 1) {
        FWriteWants = POLLOUT;
        return {TFlow::Bytes, written};
    }
    const int error = SSL_get_error(FSession.get(), 0);
    switch (error) {
        case SSL_ERROR_WANT_WRITE:
            FWriteWants = POLLOUT;
            return {TFlow::WouldBlock};
        case SSL_ERROR_WANT_READ:
            FWriteWants = POLLIN;
            return {TFlow::WouldBlock};
        case SSL_ERROR_SYSCALL:
            if (WouldBlock(errno)) return {TFlow::WouldBlock};
            break;
        default:
            break;
    }
    TlsFailed(error);
    return {TFlow::Failed};
}

void TUpstream::ShutdownWrite() {
    // Only a plain socket is half-closed; a TLS session leaves both directions open.
    if (!FSession) ::shutdown(FSocket.Fd(), SHUT_WR);
}

bool TUpstream::Buffered() const {
    // Bytes OpenSSL holds, decrypted or not, that a poll on the socket would not report.
    return FSession && SSL_has_pending(FSession.get()) == 1;
}

}  // namespace varnel
