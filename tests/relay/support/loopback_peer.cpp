/*
 * Provides loopback TCP peers for the relay tests. TPeerSocket wraps one connected descriptor and
 * builds every read helper on ReadSome. ReadSome first hands back bytes kept in FPending,
 * otherwise does a non-blocking recv, and polls only until the caller's deadline. Helpers that
 * stop at a terminator push any bytes read past it back into FPending, so the next call on the
 * same socket sees them first. TLoopbackNewsServer binds an ephemeral port, accepts on a thread of
 * its own and runs the script on one thread per connection. FAccepted and FFinished count
 * sessions, and FMutex guards the session list and socket closing against the destructor.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace varnel::test {

namespace {

using TClock = std::chrono::steady_clock;

// Port 0 lets bind pick a free ephemeral port, which callers then read back with getsockname.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Milliseconds left until deadline, clamped to 0, so a passed deadline makes poll return at once
// and ReadSome report a time-out.
int Remaining(TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TPeerSocket::~TPeerSocket() {
    Close();
}

void TPeerSocket::Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

void TPeerSocket::ShutdownWrite() {
    if (FFd >= 0) ::shutdown(FFd, SHUT_WR);
}

// Returns a socket whose Fd() is -1 when socket() or connect() fails; nothing is thrown.
TPeerSocket TPeerSocket::Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
    return TPeerSocket(fd);
}

// MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. EINTR is retried, and a
// send of 0 bytes counts as failure so the loop cannot spin.
bool TPeerSocket::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Bytes kept in FPending are served before the socket, and with no recv. An ECONNRESET counts as a
// close (0), not as an error.
long TPeerSocket::ReadSome(char* buffer, std::size_t size, TClock::time_point deadline) {
    if (!FPending.empty()) {
        std::size_t n = std::min(size, FPending.size());
        FPending.copy(buffer, n);
        FPending.erase(0, n);
        return static_cast<long>(n);
    }
    // A read first, and a poll only when nothing has come: a busy reply then
    // costs one call per read.
    for (;;) {
        ssize_t n = ::recv(FFd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) return 0;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd fd{FFd, POLLIN, 0};
        int ready = ::poll(&fd, 1, Remaining(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
    }
}

// The deadline covers the whole call, not each read. Bytes past the terminator go back in front of
// FPending, keeping their order ahead of anything still pending.
std::string TPeerSocket::ReadUntil(std::string_view terminator, std::chrono::milliseconds timeout) {
    auto deadline = TClock::now() + timeout;
    std::string got;
    char buffer[65536];
    std::size_t searched = 0;  // no terminator starts before this
    for (;;) {
        std::size_t at = got.find(terminator, searched);
        // Only the last terminator.size()-1 bytes could start a terminator split across reads, so
        // the next search begins there. For example, with "\r\n" and 10 bytes held, it resumes at
        // offset 9.
        searched = got.size() >= terminator.size() ? got.size() - terminator.size() + 1 : 0;
        if (at != std::string::npos) {
            FPending = got.substr(at + terminator.size()) + FPending;
            got.resize(at + terminator.size());
            return got;
        }
        long n = ReadSome(buffer, sizeof buffer, deadline);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// Returns the count of bytes up to and including the terminator, or all bytes counted before a
// close or time-out.
std::size_t TPeerSocket::CountUntil(std::string_view terminator, std::chrono::milliseconds timeout) {
    // Each read is searched where it landed, with only the last few bytes
    // carried over for a split terminator: as a benchmark's newsreader this
    // must cost little beside the relay it measures.
    auto deadline = TClock::now() + timeout;
    static thread_local std::vector<char> buffer(std::size_t{1} << 18);
    // With "\r\n.\r\n" (5 bytes), the carry keeps the last 4 bytes of earlier reads.
    const std::size_t carryLimit = terminator.size() - 1;
    std::string carry;
    std::size_t total = 0;
    for (;;) {
        long n = ReadSome(buffer.data(), buffer.size(), deadline);
        if (n <= 0) return total;
        const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        std::size_t end = std::string_view::npos;  // in got, just past the terminator
        if (!carry.empty()) {
            std::string joined = carry;
            joined.append(got.substr(0, carryLimit));
            const std::size_t at = joined.find(terminator);
            // Maps the match back to an offset in got. For example, with carry "ab\r\n", got
            // ".\r\nXYZ" and the 5-byte terminator, the match is at 2, so end is 2+5-4 = 3, just
            // past ".\r\n".
            if (at != std::string::npos) end = at + terminator.size() - carry.size();
        }
        if (end == std::string_view::npos) {
            const std::size_t at = got.find(terminator);
            if (at != std::string_view::npos) end = at + terminator.size();
        }
        if (end != std::string_view::npos) {
            FPending = std::string(got.substr(end)) + FPending;
            return total + end;
        }
        total += got.size();
        // Keeps at most carryLimit trailing bytes, joining older carry with a short read when one
        // read is smaller than the limit.
        carry.append(got.substr(got.size() - std::min(got.size(), carryLimit)));
        if (carry.size() > carryLimit) carry.erase(0, carry.size() - carryLimit);
    }
}

// Never asks for more than is still missing, so bytes beyond count stay in the socket. The result
// is shorter when the peer closes or the deadline passes.
std::string TPeerSocket::ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = TClock::now() + timeout;
    std::string got;
    char buffer[65536];
    while (got.size() < count) {
        long n = ReadSome(buffer, std::min(sizeof buffer, count - got.size()), deadline);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// timedOut is set true when ReadSome returned -1 (time-out or error) and false on an orderly
// close.
std::string TPeerSocket::ReadToClose(std::chrono::milliseconds timeout, bool* timedOut) {
    auto deadline = TClock::now() + timeout;
    std::string got;
    char buffer[65536];
    for (;;) {
        long n = ReadSome(buffer, sizeof buffer, deadline);
        if (n <= 0) {
            if (timedOut) *timedOut = n < 0;
            return got;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t TPeerSocket::DrainToClose(std::chrono::milliseconds timeout) {
    auto deadline = TClock::now() + timeout;
    std::size_t total = 0;
    static thread_local char buffer[1 << 16];
    for (;;) {
        long n = ReadSome(buffer, sizeof buffer, deadline);
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
    }
}

// Bytes already in FPending count as bytes, since ReadSome returns them first.
bool TPeerSocket::ClosedWithoutBytes(std::chrono::milliseconds timeout) {
    bool timedOut = false;
    std::string got = ReadToClose(timeout, &timedOut);
    return got.empty() && !timedOut;
}

// False when anything is pending, when a byte arrives (that byte is consumed) or when the peer
// closes. Only a time-out or error gives true.
bool TPeerSocket::Silent(std::chrono::milliseconds time) {
    char byte;
    return FPending.empty() && ReadSome(&byte, 1, TClock::now() + time) < 0;
}

// Throws when it cannot listen. Port() is read back from getsockname because the bind asked for
// port 0.
TLoopbackNewsServer::TLoopbackNewsServer(TScript script) : FScript(std::move(script)) {
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListenFd, 64) != 0 ||
        ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback news server: cannot listen");
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// Shutting the listening socket wakes the blocked accept4, and FStopping makes the loop return.
// Session sockets are shut down under FMutex because a finishing session closes its socket under
// that lock, so a descriptor is never shut down after its close.
TLoopbackNewsServer::~TLoopbackNewsServer() {
    FStopping = true;
    ::shutdown(FListenFd, SHUT_RDWR);
    FAcceptThread.join();
    ::close(FListenFd);
    {
        std::lock_guard lock(FMutex);
        for (auto& session : FSessions)
            if (session->FSocket.Fd() >= 0) ::shutdown(session->FSocket.Fd(), SHUT_RDWR);
    }
    for (auto& session : FSessions) session->FThread.join();
}

// Sessions marked done are moved out under the lock and joined outside it. FDone is set last in a
// session thread, so such a join does not wait on the script.
void TLoopbackNewsServer::JoinDone() {
    std::list<std::unique_ptr<TSession>> done;
    {
        std::lock_guard lock(FMutex);
        for (auto it = FSessions.begin(); it != FSessions.end();) {
            auto next = std::next(it);
            if ((*it)->FDone) done.splice(done.end(), FSessions, it);
            it = next;
        }
    }
    for (auto& session : done) session->FThread.join();
}

// Each session thread holds a reference into the list. It stays valid because the unique_ptr keeps
// the session at a fixed address, and splice in JoinDone moves nodes without copying them.
void TLoopbackNewsServer::AcceptLoop() {
    for (;;) {
        int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (FStopping) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Linux takes the descriptor before it waits for a connection, so
            // a test that uses up every descriptor makes a waiting server fail
            // here: it waits for one to come free, as a real server does.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            return;
        }
        JoinDone();
        std::lock_guard lock(FMutex);
        TSession& session = *FSessions.emplace_back(std::make_unique<TSession>(fd));
        ++FAccepted;
        session.FThread = std::thread([this, &session] {
            try {
                FScript(session.FSocket);
            } catch (...) {
            }
            {
                // Under the lock: the destructor may be shutting it down right now.
                std::lock_guard closing(FMutex);
                session.FSocket.Close();
            }
            // Counted only after the socket is closed, so WaitFinished also means the session's
            // descriptor is released.
            ++FFinished;
            session.FDone = true;
        });
    }
}

namespace {

// Polls every 2 ms, and reports false only once the deadline has passed with value still below
// count.
bool WaitFor(const std::atomic<int>& value, int count, std::chrono::milliseconds timeout) {
    auto deadline = TClock::now() + timeout;
    while (value < count) {
        if (TClock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

bool TLoopbackNewsServer::WaitAccepted(int count, std::chrono::milliseconds timeout) const {
    return WaitFor(FAccepted, count, timeout);
}

bool TLoopbackNewsServer::WaitFinished(int count, std::chrono::milliseconds timeout) const {
    return WaitFor(FFinished, count, timeout);
}

void GreetThenAnswer(TPeerSocket& s) {
    s.SendAll("200 ready\r\n");
    for (;;) {
        const std::string line = s.ReadUntil("\r\n", 30s);
        // An empty or unterminated line means the newsreader closed or went quiet for 30 s. The
        // echo keeps the line's own CRLF.
        if (line.empty() || line.back() != '\n') return;
        s.SendAll("111 " + line);
    }
}

// Binds port 0 to learn a free port, then closes it. The port is not held after return.
int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Cuts are offsets into text, ascending. For example, "ABCDEF" with cuts {2, 4} sends "AB", "CD",
// then "EF".
void SendInPieces(TPeerSocket& socket, std::string_view text, const std::vector<std::size_t>& cuts,
                  std::chrono::milliseconds pause) {
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        socket.SendAll(text.substr(from, cut - from));
        // A paced send: the pause makes each piece a read of its own.
        std::this_thread::sleep_for(pause);
        from = cut;
    }
    socket.SendAll(text.substr(from));
}

// Counts every directory entry, including "." and "..", and returns 0 if the directory cannot be
// opened.
int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

}  // namespace varnel::test
