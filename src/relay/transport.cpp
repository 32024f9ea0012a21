/*
 * Non-blocking recv and send calls turned into TTransfer results, with errno sorted into retry or
 * failure.
 */
#include "relay/transport.h"

#include <sys/socket.h>

#include <cerrno>

namespace varnel {

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

TTransfer ReadSocket(int fd, char* buffer, std::size_t size) {
    const ssize_t received = ::recv(fd, buffer, size, 0);
    if (received > 0) return {TFlow::Bytes, static_cast<std::size_t>(received)};
    // recv giving 0 is the peer's orderly close.
    if (received == 0) return {TFlow::Ended};
    const int error = errno;
    return WouldBlock(error) ? TTransfer{TFlow::WouldBlock} : TTransfer{TFlow::Failed, 0, error};
}

TTransfer WriteSocket(int fd, const char* bytes, std::size_t size) {
    // MSG_DONTWAIT keeps this call from blocking even on a blocking socket. A send of 0 bytes is
    // treated as nothing moved yet.
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) return {TFlow::Bytes, static_cast<std::size_t>(sent)};
    if (sent == 0) return {TFlow::WouldBlock};
    const int error = errno;
    return WouldBlock(error) ? TTransfer{TFlow::WouldBlock} : TTransfer{TFlow::Failed, 0, error};
}

}  // namespace varnel
