/*
 * Ownership of file descriptors and waiting on them. A TSocket closes its descriptor once, and a
 * move or Release hands it on without closing it. TWakeEvent is an eventfd counter: other threads
 * Signal it, and the waiting thread drains it through PollWithWake, which polls one socket and the
 * event together. Failed calls become TSocketError messages or short lowercase reasons.
 * RaiseOpenFileLimit is a process-wide step of its own.
 */
#include "relay/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varnel {

namespace {

std::string SocketErrorText(int error, const std::string& api) {
    // snprintf cuts off a longer message so that it fits the 512 bytes, the terminating NUL
    // included.
    char text[512];
    std::snprintf(text, sizeof text, "socket error: %s (%d), on API '%s'", std::strerror(error), error,
                  api.c_str());
    return text;
}

}  // namespace

TSocketError::TSocketError(int error, const std::string& api, const std::string& detail)
    : std::runtime_error(SocketErrorText(error, api) + detail), FErrorCode(error) {}

std::string ErrorReason(int error) {
    std::string text = std::strerror(error);
    // Only the first byte is folded, and an empty text is returned as it is.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

int RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return errno;
    // A soft limit already at the hard limit returns 0 without calling setrlimit.
    if (limit.rlim_cur == limit.rlim_max) return 0;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : errno;
}

TSocket& TSocket::operator=(TSocket&& other) noexcept {
    // Without this check a self-move would close the very descriptor it keeps.
    if (this != &other) {
        Close();
        FFd = other.Release();
    }
    return *this;
}

// After this the destructor closes nothing; the caller owns the returned number.
int TSocket::Release() {
    int fd = FFd;
    FFd = -1;
    return fd;
}

void TSocket::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

void TSocket::Shutdown() const {
    if (FFd >= 0) ::shutdown(FFd, SHUT_RDWR);
}

// Non-blocking, so Clear on a zero counter returns at once instead of hanging. A failed eventfd
// throws, so a constructed event always holds a valid descriptor.
TWakeEvent::TWakeEvent() : FSocket(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!FSocket.Valid()) throw TSocketError(errno, "eventfd");
}

void TWakeEvent::Signal() const {
    std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can fail here.
    [[maybe_unused]] ssize_t n = ::write(FSocket.Fd(), &one, sizeof one);
}

// One read returns and zeroes the whole counter, so several Signals before a wait end up as a
// single wake.
void TWakeEvent::Clear() const {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(FSocket.Fd(), &count, sizeof count);
}

void SendWithoutDelay(int fd) {
    const int on = 1;
    // Only a speed-up: a socket that refuses it still relays.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

short PollWithWake(int fd, short events, const TWakeEvent& wake, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {wake.Fd(), POLLIN, 0}};
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready <= 0) return 0;  // time-out, or EINTR: the caller loops
    // Both entries can fire in one poll; the socket's revents are returned all the same.
    if (fds[1].revents) wake.Clear();
    return fds[0].revents;
}

}  // namespace varnel
