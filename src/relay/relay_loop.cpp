#include "relay/relay_loop.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <exception>

namespace varnel {

namespace {

// While the server has more to read at once, the loop reads on without a
// poll; every this many reads it still polls (without waiting) so that a
// pipelining newsreader's next command reaches the server during a download.
constexpr int kReadsBetweenPolls = 8;

// How often the row's rate is measured and shown.
constexpr std::chrono::seconds kRateInterval{1};

// What is left of the time until deadline, for poll(): 0 once it has
// passed, -1 for none; at most a minute, after which the loop looks again.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::time_point now) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, 60000));
}

int EarliestTimeout(int a, int b) {
    if (a < 0) return b;
    return b < 0 ? a : std::min(a, b);
}

}  // namespace

const char* RelayStateName(TRelayState state) {
    switch (state) {
        case TRelayState::Connecting:
            return "connecting";
        case TRelayState::Handshaking:
            return "TLS handshake";
        case TRelayState::AwaitingGreeting:
            return "waiting for the greeting";
        case TRelayState::Relaying:
            return "relaying";
        case TRelayState::Draining:
            return "draining";
        case TRelayState::Closing:
            return "closing";
        case TRelayState::Closed:
            break;
    }
    return "closed";
}

TRelayLoop::TRelayLoop(TConnectionContext& listener, TConnectionEntry& entry)
    : FListener(listener),
      FEntry(entry),
      FServer(listener.ConnectionSettings()),
      FOptions(listener.TranscodeOptions()),
      FReporter(listener.Handoff(), listener.Events(), entry.FNumber),
      FTranscoder(FReporter),
      FConversation(*this),
      FNewsreader(entry.Fd()) {
    FTranscoder.SetVerdicts(FServer.MimeVerdicts.get());
    if (FServer.FillServers && FServer.FillServers->Count() > 0) {
        FFills.resize(FServer.FillServers->Count());
        FConversation.HoldMissing(true);
    }
    const TTranscodeSnapshot::TVersioned options = FOptions.Load();
    FOptionsVersion = options.Version;
    ApplyTranscodeOptions(options.Options);
    // A channel the GUI thread has emptied wakes the loop to read on.
    FReporter.Channel().SetRoomSignal(&entry.Wake());
    static_assert(TextRoomFor(kServerReadSize) <= kReplyBatchLimit,
                  "a full read's text must fit an empty batch, or the server is never read");
    // Its whole room at once: grown by doubling, a batch would hold the old
    // room and the new one together for a moment. Pages are only used once
    // a reply is large enough to fill them.
    FReplyBuffer.reserve(kReplyBatchLimit);
    FFillId.reserve(TOverviewIndex::kIdKeep);
}

TRelayLoop::~TRelayLoop() {
    CloseFills();
}

void TRelayLoop::Run() {
    try {
        FReporter.Opened();
        FReporter.ShowActivity(TConnectionActivity::Connecting, 0, FServer.RemoteAddress);
        FLastTraffic = TClock::now();
        StartConnecting();
        while (FState != TRelayState::Closed) {
            Pass();
            FRepliesWaiting = FReplyBuffer.size() - FReplySent;
            ++FPassesEnded;
        }
    } catch (const std::exception& error) {
        // A failed allocation: this connection ends, the others go on.
        FCloseReason = error.what();
    } catch (...) {
        FCloseReason = "unknown error";
    }
    FLookup.reset();
    FUpstream.Close();
    CloseFills();
    FEntry.Close();
    FreeSlot();
    try {
        FReporter.Closed(FCloseReason);
    } catch (...) {
        // No memory left to tell the log; the connection is closed all the same.
    }
}

void TRelayLoop::Pass() {
    FollowOptions();
    if (FEntry.StopRequested()) {
        Enter(TRelayState::Closed);
        return;
    }
    if (FEntry.TakeGiveWayRequest() && FState == TRelayState::Relaying) GiveWay();
    const bool readOn = ((FServerMore || HeldWaiting()) && ServerReadable() &&
                         (FState == TRelayState::Relaying || FState == TRelayState::Draining)) ||
                        FillReadOn();
    if (readOn && FReadsWithoutPoll < kReadsBetweenPolls) {
        // A read that filled the buffer most likely left more behind: read
        // again at once and let the text gather into one send per batch.
        ++FReadsWithoutPoll;
        if (FFillStreaming)
            ReadFill();
        else
            ReadServer();
    } else {
        FReadsWithoutPoll = 0;
        // Before a poll that may wait, what is gathered goes out: a server
        // that pauses never holds back what it sent.
        if (!readOn && RepliesPending() && !SendReplies()) return;
        if (FState == TRelayState::Closing && !RepliesPending() && !FLingering) Linger();
        if (FState == TRelayState::Closed) return;
        const auto now = TClock::now();
        const short serverEvents = ServerEvents();
        const TFillConnection* fill = ActiveFill();
        short fillEvents = fill ? fill->Events() : 0;
        // A fill server's reply is held back as the server's is.
        if (FFillStreaming && (!ReplyRoom() || FReporter.Full())) fillEvents = 0;
        pollfd fds[4] = {
            {FEntry.Fd(), NewsreaderEvents(), 0},
            {serverEvents ? ServerFd() : -1, serverEvents, 0},
            {FEntry.Wake().Fd(), POLLIN, 0},
            {fillEvents ? fill->Fd() : -1, fillEvents, 0},
        };
        if (::poll(fds, 4, readOn ? 0 : PollTimeout(now)) < 0) return;  // EINTR: look again
        if (fds[2].revents) FEntry.Wake().Clear();
        if (fds[0].revents) NewsreaderReady(fds[0].revents);
        if (FState == TRelayState::Closed) return;
        if (fds[1].revents) {
            ServerReady(fds[1].revents);
        } else if (readOn && !FFillStreaming) {
            ReadServer();
        }
        if (FState == TRelayState::Closed) return;
        if (fds[3].revents) {
            FillReady(fds[3].revents);
        } else if (readOn && FFillStreaming) {
            ReadFill();
        }
    }
    if (FState == TRelayState::Closed) return;
    // A full batch goes out before the next read.
    if (RepliesPending() && !ReplyRoom() && !SendReplies()) return;
    if (FState == TRelayState::Closing && !RepliesPending() && !FLingering) Linger();
    if (FState == TRelayState::Closed) return;
    const auto now = TClock::now();
    CheckDeadlines(now);
    UpdateRate(now);
    FReporter.Update(now);
    PublishIdle();
}

void TRelayLoop::PublishIdle() {
    const bool idle = FState == TRelayState::Relaying && NothingOwed() && !RepliesPending() &&
                      FRequestSent == FRequests.size();
    FIdleSince.store(
        idle ? FLastTraffic.time_since_epoch().count() : TClock::time_point::max().time_since_epoch().count(),
        std::memory_order_relaxed);
}

void TRelayLoop::GiveWay() {
    PublishIdle();
    const auto idleFor = TClock::now() - IdleSince();
    // A command that came after the listener chose it keeps it going,
    // without a slot, until it ends as any other.
    if (IdleSince() == TClock::time_point::max() || idleFor < FServer.GiveWayIdle) return;
    // The request is taken before the pass polls: a command already in the
    // socket would meet a close with no reply, so it keeps the connection too.
    char next = 0;
    if (::recv(FEntry.Fd(), &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0) return;
    FCloseReason =
        "idle for " + DurationText(std::chrono::duration_cast<std::chrono::milliseconds>(idleFor)) +
        "; its place went to a newsreader that found all " + std::to_string(kConnectionLimit) + " taken";
    Enter(TRelayState::Closing);
}

void TRelayLoop::UpdateRate(TClock::time_point now) {
    if (FState != TRelayState::Relaying && FState != TRelayState::Draining) return;
    const auto elapsed = now - FRateStart;
    if (elapsed < kRateInterval) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    FRateShown = FRateBytes > 0;
    if (FRateShown)
        // While a fill server's article streams, the row says where it comes from.
        FReporter.ShowActivity(TConnectionActivity::Moving, static_cast<double>(FRateBytes) / seconds,
                               FFillStreaming ? FServer.FillServers->Server(FFillIndex).Host : TByteString());
    else
        FReporter.ShowActivity(TConnectionActivity::Idle);
    FRateBytes = 0;
    FRateStart = now;
}

int TRelayLoop::PollTimeout(TClock::time_point now) const {
    TClock::time_point deadline = FDeadline;
    if (FState == TRelayState::Relaying) deadline = FLastTraffic + FServer.IdleTimeout;
    if (FState == TRelayState::Draining) deadline = FLastFromServer + FServer.DrainTimeout;
    int timeout = MillisecondsUntil(deadline, now);
    // A rate shown goes back to "idle" when nothing more comes.
    if (FRateShown || FRateBytes > 0)
        timeout = EarliestTimeout(timeout, MillisecondsUntil(FRateStart + kRateInterval, now));
    timeout = EarliestTimeout(timeout, FillTimeout(now));
    return EarliestTimeout(timeout, FReporter.Timeout(now));
}

void TRelayLoop::CheckDeadlines(TClock::time_point now) {
    CheckFills(now);
    switch (FState.load()) {
        case TRelayState::Connecting:
            if (now < FDeadline) return;
            if (FLookup) {
                Fail("name lookup timed out");
            } else {
                FUpstream.Close();
                FLastConnectError = "connection timed out";
                ConnectNextAddress();
            }
            return;
        case TRelayState::Handshaking:
            if (now >= FDeadline) Fail("TLS handshake timed out");
            return;
        case TRelayState::AwaitingGreeting:
            if (now >= FDeadline)
                Fail(FServer.UseTls ? "no greeting from the server"
                                    : "no greeting from the server; does it expect TLS?");
            return;
        case TRelayState::Relaying:
            if (now < FLastTraffic + FServer.IdleTimeout) return;
            FCloseReason = "idle for " + DurationText(FServer.IdleTimeout);
            Enter(TRelayState::Closing);
            return;
        case TRelayState::Draining:
            if (now < FLastFromServer + FServer.DrainTimeout) return;
            // Draining follows the newsreader's half-close, or requests the
            // conversation ended itself while the newsreader stayed.
            FCloseReason = "the server sent nothing for " + DurationText(FServer.DrainTimeout) +
                           (FConversation.RequestsEnded() ? " after Varnel stopped passing requests on"
                                                          : " after the newsreader closed its side");
            Enter(TRelayState::Closing);
            return;
        case TRelayState::Closing:
            if (now < FDeadline) return;
            if (!FLingering && FCloseReason.empty()) FCloseReason = "the newsreader stopped reading";
            Enter(TRelayState::Closed);
            return;
        case TRelayState::Closed:
            return;
    }
}

void TRelayLoop::FollowOptions() {
    if (FOptions.Version() == FOptionsVersion) return;
    const TTranscodeSnapshot::TVersioned options = FOptions.Load();
    FOptionsVersion = options.Version;
    // Between reads: the transcoder takes them from the next line.
    ApplyTranscodeOptions(options.Options);
}

void TRelayLoop::Enter(TRelayState state) {
    const auto now = TClock::now();
    FState = state;
    switch (state) {
        case TRelayState::Relaying:
            FReporter.ShowActivity(TConnectionActivity::Idle);
            FRateStart = now;
            break;
        case TRelayState::Draining:
            FLastFromServer = now;
            SendRequests();  // nothing more comes: a plain server is told once these are gone
            break;
        case TRelayState::Closing:
            // Nothing more is read from the server; what is whole goes on.
            FLookup.reset();
            FUpstream.Close();
            CloseFills();
            FServerMore = false;
            FreeSlot();
            FDeadline = now + FServer.DrainTimeout;
            break;
        default:
            break;
    }
}

void TRelayLoop::Fail(const TConnectFailure& failure) {
    FCloseReason = ConnectFailureText(failure);
    FReplyBuffer = NewsreaderFailureLine(failure);
    FReplySent = 0;
    FReporter.ShowConnectFailure(failure);
    Enter(TRelayState::Closing);
}

void TRelayLoop::Fail(const std::string& reason) {
    TConnectFailure failure;
    failure.Host = FServer.RemoteAddress;
    failure.Port = FServer.RemotePort;
    failure.Reason = reason;
    Fail(failure);
}

void TRelayLoop::FreeSlot() {
    if (FSlotFreed) return;
    FSlotFreed = true;
    FListener.FreeSlot(FEntry);
}

}  // namespace varnel
