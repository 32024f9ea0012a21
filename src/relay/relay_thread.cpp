#include "relay/relay_thread.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <string>

namespace varnel {

namespace {

// A pass offers the server at most this much; the socket takes less anyway,
// and a large backlog is not copied again for every small append.
constexpr std::size_t kRequestCopyLimit = 256 * 1024;
// Buffer room above this is given back once drained: one read's text is a
// few KiB, the first piece of a long line up to about 90 KiB, and a burst
// of requests up to a megabyte.
constexpr std::size_t kRoomKeptAfterBurst = 64 * 1024;

void ReleaseBurstRoom(TByteString& buffer) {
    if (buffer.empty() && buffer.capacity() > kRoomKeptAfterBurst) TByteString().swap(buffer);
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

TRelayThread::TRelayThread(TGuiHandoff& handoff, TIndicatorStrip* indicatorParent,
                             TConnectionEntry& newsreader, const TIndicatorFlags& flags, TActivitySink* activity,
                             int connection)
    : FNewsreaderSocket(newsreader),
      FFlags(flags),
      FActivity(handoff, activity, connection),
      FIndicator(handoff, indicatorParent, FFlags, &FActivity),
      FTranscoder(FIndicator) {
    FTranscoder.SetFlags(FFlags);
}

TRelayThread::~TRelayThread() {
    Stop();
    Wait();
}

void TRelayThread::SetServer(const TByteString& host, int port) {
    FHost = host;
    FPort = port;
}

void TRelayThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TRelayThread::Stop() {
    FStopRequested = true;
    FWake.Signal();
}

void TRelayThread::Wait() {
    if (FThread.joinable()) FThread.join();
}

std::size_t TRelayThread::AppendRequest(TByteView bytes) {
    std::size_t waiting;
    {
        std::unique_lock lock(FLock);
        FRequestBuffer.append(bytes);
        waiting = FRequestBuffer.size();
    }
    FWake.Signal();
    return waiting;
}

std::size_t TRelayThread::RequestBytesWaiting() const {
    std::shared_lock lock(FLock);
    return FRequestBuffer.size();
}

void TRelayThread::PostIndicatorFlags(const TIndicatorFlags& flags) {
    {
        std::unique_lock lock(FLock);
        FPendingFlags.FFlags = flags;
        FPendingFlags.FPending = true;
    }
    FWake.Signal();
}

void TRelayThread::Execute() {
    try {
        FActivity.Opened();
        FIndicator.ShowIndicatorState("connecting to " + FHost + "\u2026");
        if (Connect()) {
            FIndicator.ShowIndicatorState("idle");
            Relay();
        } else if (FCloseReason.empty() && !FStopRequested) {
            FCloseReason = "cannot connect to " + FHost + ":" + std::to_string(FPort);
        }
    } catch (const std::exception& error) {
        // A bad yEnc number, a failed allocation: this connection ends.
        FCloseReason = error.what();
    } catch (...) {
        FCloseReason = "unknown error";
    }
    FUpstreamSocket.Close();
    FNewsreaderSocket.Close();
    try {
        FActivity.Closed(FCloseReason);
    } catch (...) {
        // No memory left to tell the log; the connection is closed all the same.
    }
}

bool TRelayThread::Connect() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(FPort);
    if (::getaddrinfo(FHost.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    sockaddr_storage address{};
    socklen_t length = found->ai_addrlen;
    std::copy_n(reinterpret_cast<const char*>(found->ai_addr), length, reinterpret_cast<char*>(&address));
    ::freeaddrinfo(found);

    FUpstreamSocket = TSocket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!FUpstreamSocket.Valid()) return false;
    int fd = FUpstreamSocket.Fd();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return true;
    if (errno != EINPROGRESS) return false;
    // Non-blocking, so a stop request need not wait for the system's connect time-out.
    while (!FStopRequested) {
        short events = PollWithWake(fd, POLLOUT, FWake, -1);
        if (!events) continue;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        return error == 0;
    }
    return false;
}

void TRelayThread::Relay() {
    int fd = FUpstreamSocket.Fd();
    // A read that filled the buffer most likely left more behind: read again
    // before polling, which saves a system call per read during a download.
    // Requests, posted flags and stop requests are still looked at every pass,
    // and the wake event stays signalled until the next poll takes it.
    bool moreWaiting = false;
    while (!FStopRequested) {
        TakePostedFlags();
        if (!SendRequests()) return;
        short ready = POLLIN;
        if (!moreWaiting) {
            short events = POLLIN | (FRequestPending ? POLLOUT : 0);
            ready = PollWithWake(fd, events, FWake, PollTimeout());
        }
        moreWaiting = false;
        if ((ready & (POLLIN | POLLHUP | POLLERR)) && !ReceiveReplies(moreWaiting)) return;
        const auto now = TRelayIndicator::TClock::now();
        if (FFlags.FShowLights) FIndicator.UpdateLights(now);
        FActivity.Update(now);
    }
}

// Until a light or the activity log is due, -1 for neither.
int TRelayThread::PollTimeout() const {
    const auto now = TRelayIndicator::TClock::now();
    const int light = FFlags.FShowLights ? FIndicator.LightTimeout(now) : -1;
    const int activity = FActivity.Timeout(now);
    if (light < 0) return activity;
    return activity < 0 ? light : std::min(light, activity);
}

void TRelayThread::TakePostedFlags() {
    TIndicatorFlags flags;
    {
        std::unique_lock lock(FLock);
        if (!FPendingFlags.FPending) return;
        flags = FPendingFlags.FFlags;
        FPendingFlags.FPending = false;
    }
    // Between lines, with no light lit: the row is re-laid as it stands.
    FIndicator.LightsOff();
    FFlags = flags;
    FTranscoder.SetFlags(flags);
    FIndicator.LayoutIndicator(flags, FTranscoder.DisplayName());
}

bool TRelayThread::SendRequests() {
    {
        std::shared_lock lock(FLock);
        if (FRequestBuffer.empty()) {
            FRequestPending = false;
            return true;
        }
        FRequestCopy.assign(FRequestBuffer, 0, std::min(FRequestBuffer.size(), kRequestCopyLimit));
    }
    if (FFlags.FShowLights) FIndicator.LightActivity(TRelayIndicator::TLight::Send, TRelayIndicator::TClock::now());
    ssize_t sent = ::send(FUpstreamSocket.Fd(), FRequestCopy.data(), FRequestCopy.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        if (!WouldBlock(errno)) return false;
        sent = 0;
    }
    std::size_t before, after;
    {
        std::unique_lock lock(FLock);
        before = FRequestBuffer.size();
        FRequestBuffer.erase(0, static_cast<std::size_t>(sent));
        after = FRequestBuffer.size();
        ReleaseBurstRoom(FRequestBuffer);
    }
    FRequestPending = after > 0;
    if (!FRequestPending) {
        FRequestCopy.clear();
        ReleaseBurstRoom(FRequestCopy);
    }
    // The connection thread stopped reading at the limit; let it go on.
    if (before >= kRequestBufferLimit && after < kRequestBufferLimit) FNewsreaderSocket.Wake().Signal();
    return true;
}

bool TRelayThread::ReceiveReplies(bool& filled) {
    if (FFlags.FShowLights) FIndicator.LightActivity(TRelayIndicator::TLight::Receive, TRelayIndicator::TClock::now());
    ssize_t received = ::recv(FUpstreamSocket.Fd(), FReadBuffer.data(), FReadBuffer.size(), 0);
    if (received < 0) return WouldBlock(errno);
    if (received == 0) return false;  // the server closed its side
    FActivity.FromServer(static_cast<std::size_t>(received));
    filled = static_cast<std::size_t>(received) == FReadBuffer.size();
    FTranscoder.Feed(TByteView(FReadBuffer.data(), static_cast<std::size_t>(received)), FReplyBuffer);
    return FlushReplies();
}

// False when the newsreader is gone: a closed connection never reopens, so
// the text could never be delivered and the relay ends instead of piling it up.
bool TRelayThread::FlushReplies() {
    if (!FNewsreaderSocket.Open()) return false;
    if (FReplyBuffer.empty()) return true;
    // A blocking send takes everything unless a signal cuts it short; keep
    // going then, or the rest (perhaps an article's final ".") would wait for
    // a reply line that may never come.
    std::size_t done = 0;
    while (done < FReplyBuffer.size()) {
        const ssize_t sent = ::send(FNewsreaderSocket.Fd(), FReplyBuffer.data() + done,
                                    FReplyBuffer.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            FNewsreaderSocket.Close();
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    FActivity.ToNewsreader(done);
    FReplyBuffer.clear();
    ReleaseBurstRoom(FReplyBuffer);
    return true;
}

}  // namespace varnel
