#include "relay/relay_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "relay/thread_name.h"

namespace varnel {

namespace {

// A pass offers the server at most this much; the socket takes less anyway,
// and a large backlog is not copied again for every small append.
constexpr std::size_t kRequestCopyLimit = 256 * 1024;
// Request room above this is given back once drained: a burst of requests
// may take up to a megabyte.
constexpr std::size_t kRequestRoomKept = 64 * 1024;
// Reply room kept for the next batch; a burst past it (a held line of up to
// 64 KiB finished, long-line pieces) is given back once drained.
constexpr std::size_t kReplyRoomKept = kReplyBatchLimit;

// About the most text a read of size bytes gives: yEnc decodes to at most
// its size, and UU takes 63 bytes a line for 45 of them (1.4); a begin or
// end line adds a few hundred. Finishing a line held from earlier reads
// can give more: the batch then grows past its room for that once.
constexpr std::size_t TextRoomFor(std::size_t size) {
    return size + size / 2 + 1024;
}

void ReleaseBurstRoom(TByteString& buffer, std::size_t kept) {
    if (buffer.empty() && buffer.capacity() > kept) TByteString().swap(buffer);
}

using TClock = std::chrono::steady_clock;

// What is left of the time until deadline, for poll(): 0 once it has passed.
int MillisecondsUntil(TClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, 60000));
}

// "connection refused": the system's words, as the rest of a failure reads.
std::string ErrorReason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

TRelayThread::TRelayThread(TGuiHandoff& handoff, TIndicatorStrip* indicatorParent,
                           TConnectionEntry& newsreader, const TIndicatorFlags& flags,
                           TActivitySink* activity, int connection)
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

void TRelayThread::SetServer(const TConnectionSettings& server) {
    FServer = server;
}

void TRelayThread::Start() {
    FThread = std::thread([this] {
        NameThisThread("varnel-relay");
        Execute();
    });
}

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
        FIndicator.ShowIndicatorState("connecting to " + FServer.RemoteAddress + "\u2026");
        TConnectFailure failure;
        if (Connect(failure)) {
            FIndicator.ShowIndicatorState("idle");
            Relay();
        } else if (!FStopRequested) {
            FCloseReason = ConnectFailureText(failure);
            ReportFailure(failure);
        }
    } catch (const std::exception& error) {
        // A bad yEnc number, a failed allocation: this connection ends.
        FCloseReason = error.what();
    } catch (...) {
        FCloseReason = "unknown error";
    }
    FUpstream.Close();
    FNewsreaderSocket.Close();
    try {
        FActivity.Closed(FCloseReason);
    } catch (...) {
        // No memory left to tell the log; the connection is closed all the same.
    }
}

bool TRelayThread::Connect(TConnectFailure& failure) {
    failure.Host = FServer.RemoteAddress;
    failure.Port = FServer.RemotePort;
    TLookupResult found;
    {
        TNameLookup lookup(FServer.Resolver, FServer.RemoteAddress, FServer.RemotePort);
        while (!lookup.Done()) {
            if (FStopRequested) return false;
            PollWithWake(lookup.Fd(), POLLIN, FWake, -1);
        }
        found = lookup.Take();
    }
    if (found.Addresses.empty()) {
        failure.Reason = found.Error.empty() ? "name not found" : found.Error;
        return false;
    }
    // In the resolver's order, IPv6 and IPv4 alike; the last failure is the
    // one reported.
    std::string reason;
    bool connected = false;
    for (const TResolvedAddress& address : found.Addresses) {
        if (FStopRequested) return false;
        if ((connected = ConnectTo(address, reason))) break;
    }
    if (!connected) {
        failure.Reason = reason;
        return false;
    }
    if (!FServer.UseTls) return AwaitGreeting(failure);
    if (!FServer.Tls) {
        failure.Reason = "TLS is not set up";
        return false;
    }
    return HandshakeTls(failure);
}

bool TRelayThread::ConnectTo(const TResolvedAddress& address, std::string& reason) {
    TSocket socket(::socket(address.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        reason = ErrorReason(errno);
        return false;
    }
    const int fd = socket.Fd();
    SendWithoutDelay(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.Address), address.Length) != 0) {
        if (errno != EINPROGRESS) {
            reason = ErrorReason(errno);
            return false;
        }
        // Non-blocking, so a stop request need not wait for the system's connect time-out.
        const auto deadline = TClock::now() + FServer.ConnectTimeout;
        for (;;) {
            if (FStopRequested) return false;
            const int remaining = MillisecondsUntil(deadline);
            if (remaining == 0) {
                reason = "connection timed out";
                return false;
            }
            if (PollWithWake(fd, POLLOUT, FWake, remaining)) break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            reason = ErrorReason(error);
            return false;
        }
    }
    FUpstream.Attach(std::move(socket));
    return true;
}

bool TRelayThread::HandshakeTls(TConnectFailure& failure) {
    FUpstream.StartTls(*FServer.Tls, FServer.RemoteAddress);
    const auto deadline = TClock::now() + FServer.HandshakeTimeout;
    for (;;) {
        if (FStopRequested) return false;
        std::string reason;
        const TUpstream::TStep step = FUpstream.Handshake(reason);
        if (step == TUpstream::TStep::Done) break;
        if (step == TUpstream::TStep::Failed) {
            failure.Reason = reason;
            return false;
        }
        const int remaining = MillisecondsUntil(deadline);
        if (remaining == 0) {
            failure.Reason = "TLS handshake timed out";
            return false;
        }
        PollWithWake(FUpstream.Fd(), step == TUpstream::TStep::WantRead ? POLLIN : POLLOUT, FWake, remaining);
    }
    return AcceptServerCertificate(FUpstream.Session(), FServer.RemoteAddress, FServer.RemotePort,
                                   FServer.Pins.get(), failure);
}

// A news server speaks first. The newsreader's requests wait meanwhile, so
// a server that expects TLS sees nothing it would answer and stays silent
// until the time-out; one that answers all the same does so with a TLS
// record, which no greeting starts with.
bool TRelayThread::AwaitGreeting(TConnectFailure& failure) {
    const int fd = FUpstream.Fd();
    const auto deadline = TClock::now() + FServer.GreetingTimeout;
    for (;;) {
        if (FStopRequested) return false;
        const int remaining = MillisecondsUntil(deadline);
        if (remaining == 0) {
            failure.Reason = "no greeting from the server; does it expect TLS?";
            return false;
        }
        if (PollWithWake(fd, POLLIN, FWake, remaining) & (POLLIN | POLLHUP | POLLERR)) break;
    }
    // A TLS record: content type 21 (alert) or 22 (handshake), version 3.x.
    std::array<unsigned char, 2> head{};
    const ssize_t peeked = ::recv(fd, head.data(), head.size(), MSG_PEEK);
    if (peeked == 2 && (head[0] == 21 || head[0] == 22) && head[1] == 3) {
        failure.Reason = "the server speaks TLS on this port; turn TLS on";
        return false;
    }
    return true;
}

void TRelayThread::ReportFailure(const TConnectFailure& failure) {
    FReplyBuffer = NewsreaderFailureLine(failure);
    FlushReplies();
    FIndicator.ShowConnectFailure(failure);
}

void TRelayThread::Relay() {
    const int fd = FUpstream.Fd();
    // The batch's room at once: grown line by line it would leave a trail
    // of smaller blocks behind it.
    FReplyBuffer.reserve(kReplyBatchLimit);
    // A read that filled the buffer most likely left more behind: read again
    // before polling, which saves a system call per read during a download,
    // and let the text gather so that it goes out in one send per batch.
    // Before every poll (the server has nothing more right now) what is
    // ready goes to the newsreader, so a pause of the server holds nothing
    // back. Requests, posted flags and stop requests are still looked at
    // every pass, and the wake event stays signalled until the next poll
    // takes it.
    bool moreWaiting = false;
    while (!FStopRequested) {
        TakePostedFlags();
        if (!SendRequests()) break;
        // TLS may need the socket writable to read, or readable to write.
        const short readEvents = FUpstream.ReadEvents();
        short ready = readEvents;
        if (!moreWaiting) {
            if (!FlushReplies()) return;
            const short events =
                static_cast<short>(readEvents | (FRequestPending ? FUpstream.WriteEvents() : 0));
            ready = PollWithWake(fd, events, FWake, PollTimeout());
        }
        moreWaiting = false;
        if ((ready & (readEvents | POLLHUP | POLLERR)) && !ReceiveReplies(moreWaiting)) break;
        if (FReplyBuffer.size() >= kReplyBatchLimit && !FlushReplies()) return;
        const auto now = TRelayIndicator::TClock::now();
        if (FFlags.FShowLights) FIndicator.UpdateLights(now);
        FActivity.Update(now);
    }
    // The server closed, or a stop: what was whole has gone on (a stop has
    // closed the newsreader's side already, so this send fails at once).
    FlushReplies();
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
    if (FFlags.FShowLights)
        FIndicator.LightActivity(TRelayIndicator::TLight::Send, TRelayIndicator::TClock::now());
    const long sent = FUpstream.Write(FRequestCopy.data(), FRequestCopy.size());
    if (sent < 0) return false;
    std::size_t before, after;
    {
        std::unique_lock lock(FLock);
        before = FRequestBuffer.size();
        FRequestBuffer.erase(0, static_cast<std::size_t>(sent));
        after = FRequestBuffer.size();
        ReleaseBurstRoom(FRequestBuffer, kRequestRoomKept);
    }
    FRequestPending = after > 0;
    if (!FRequestPending) {
        FRequestCopy.clear();
        ReleaseBurstRoom(FRequestCopy, kRequestRoomKept);
    }
    // The connection thread stopped reading at the limit; let it go on.
    if (before >= kRequestBufferLimit && after < kRequestBufferLimit) FNewsreaderSocket.Wake().Signal();
    return true;
}

bool TRelayThread::ReceiveReplies(bool& more) {
    if (FFlags.FShowLights)
        FIndicator.LightActivity(TRelayIndicator::TLight::Receive, TRelayIndicator::TClock::now());
    const long received = FUpstream.Read(FReadBuffer.data(), FReadBuffer.size());
    if (received < 0) return true;    // nothing yet
    if (received == 0) return false;  // the server closed its side
    FActivity.FromServer(static_cast<std::size_t>(received));
    more = static_cast<std::size_t>(received) == FReadBuffer.size() || FUpstream.Buffered();
    // Send what is gathered first when this read's text might not fit in
    // the batch: so the buffer stays within its room instead of growing.
    if (FReplyBuffer.size() + TextRoomFor(static_cast<std::size_t>(received)) > kReplyBatchLimit &&
        !FlushReplies())
        return false;
    const std::size_t gathered = FReplyBuffer.size();
    try {
        FTranscoder.Feed(TByteView(FReadBuffer.data(), static_cast<std::size_t>(received)), FReplyBuffer);
    } catch (...) {
        // The connection ends here; the text of the reads before this one
        // still reaches the newsreader, as it would have unbatched.
        FReplyBuffer.resize(gathered);
        FlushReplies();
        throw;
    }
    return true;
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
    if (FReplyBuffer.capacity() > kReplyRoomKept) {
        ReleaseBurstRoom(FReplyBuffer, kReplyRoomKept);
        FReplyBuffer.reserve(kReplyBatchLimit);
    }
    return true;
}

}  // namespace varnel
