#pragma once

#include <array>
#include <atomic>
#include <shared_mutex>
#include <thread>

#include "relay/activity_reporter.h"
#include "relay/connect_failure.h"
#include "relay/connection_context.h"
#include "relay/connection_entry.h"
#include "relay/gui_handoff.h"
#include "relay/indicator_row.h"
#include "relay/relay_constants.h"
#include "relay/relay_indicator.h"
#include "relay/socket.h"
#include "relay/upstream.h"
#include "transcode/byte_string.h"
#include "transcode/indicator_flags.h"
#include "transcode/reply_transcoder.h"

namespace varnel {

// The relay thread of one newsreader connection: connects to the news
// server, sends it what the connection thread queued in FRequestBuffer and
// passes the server's replies, as they arrive, through the transcoder to the
// newsreader. The transcoder does the line framing; the relay moves bytes.
// Created, started, stopped, awaited and destroyed by its connection thread
// (TConnectionThread); owns the upstream socket, the transcoder and the
// indicator row.
//
// It never waits out a time-out: one poll() covers the server socket (or the
// name lookup) and a wake event that a queued request, posted flags or a
// stop request signals; a stop is honoured during the lookup, the connect
// and the TLS handshake alike.
class TRelayThread {
public:
    // Connection thread. Creates and lays out the indicator row. activity
    // may be null; connection is the relay's number in its reports.
    TRelayThread(TGuiHandoff& handoff, TIndicatorStrip* indicatorParent, TConnectionEntry& newsreader,
                 const TIndicatorFlags& flags, TActivitySink* activity = nullptr, int connection = 0);
    // Connection thread, after Wait(). Destroys the indicator row.
    ~TRelayThread();
    TRelayThread(const TRelayThread&) = delete;
    TRelayThread& operator=(const TRelayThread&) = delete;

    // Before Start: where to connect, how (plain or TLS) and within what times.
    void SetServer(const TConnectionSettings& server);
    void Start();
    void Stop();
    void Wait();

    // Connection thread: appends newsreader bytes under FLock. Returns how
    // many bytes now wait, so the caller can hold back at kRequestBufferLimit.
    std::size_t AppendRequest(TByteView bytes);
    std::size_t RequestBytesWaiting() const;

    // Any thread; taken at the top of the relay's next pass.
    void PostIndicatorFlags(const TIndicatorFlags& flags);

private:
    struct TPendingFlags {
        TIndicatorFlags FFlags;
        bool FPending = false;
    };

    void Execute();
    // False when the relay must end: stopped, or failure says why.
    bool Connect(TConnectFailure& failure);
    bool ConnectTo(const TResolvedAddress& address, std::string& reason);
    bool HandshakeTls(TConnectFailure& failure);
    // Plain connections: false when no greeting comes, or a TLS record does.
    bool AwaitGreeting(TConnectFailure& failure);
    // Tells the newsreader (one 400 line before the close) and the row.
    void ReportFailure(const TConnectFailure& failure);
    void Relay();
    int PollTimeout() const;
    void TakePostedFlags();
    bool SendRequests();
    // False when the relay must end; more tells whether the server likely
    // has more to read right now (the read filled the buffer, or TLS holds
    // bytes it took from the socket).
    bool ReceiveReplies(bool& more);
    // Sends what is gathered in FReplyBuffer. False when the newsreader is gone.
    bool FlushReplies();

    TConnectionEntry& FNewsreaderSocket;
    TIndicatorFlags FFlags;
    TActivityReporter FActivity;
    TRelayIndicator FIndicator;
    TReplyTranscoder FTranscoder;
    TByteString FReplyBuffer;  // the text gathered for the newsreader, up to about kReplyBatchLimit
    TUpstream FUpstream;
    TConnectionSettings FServer;
    // Why the connection failed, for the activity log; empty when it simply
    // ended. A failing step may set it with its own words before it returns.
    std::string FCloseReason;

    mutable std::shared_mutex FLock;  // guards FRequestBuffer and FPendingFlags
    TByteString FRequestBuffer;
    TPendingFlags FPendingFlags;

    TByteString FRequestCopy;  // relay thread: what one pass offers the server
    bool FRequestPending = false;
    std::array<char, kServerReadSize> FReadBuffer;  // not cleared: only what a read gave is used

    std::atomic<bool> FStopRequested{false};
    TWakeEvent FWake;
    std::thread FThread;
};

}  // namespace varnel
