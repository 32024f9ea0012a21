#pragma once

#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_string.h"
#include "conversation/conversation.h"
#include "relay/connect_failure.h"
#include "relay/connection_context.h"
#include "relay/connection_entry.h"
#include "relay/connection_reporter.h"
#include "relay/fill_connection.h"
#include "relay/handoff.h"
#include "relay/name_lookup.h"
#include "relay/relay_constants.h"
#include "relay/socket.h"
#include "relay/transcode_snapshot.h"
#include "relay/transport.h"
#include "relay/upstream.h"
#include "transcode/reply_transcoder.h"

namespace varnel {

// Where a connection is in its life. The loop moves forward only:
//
//   Connecting ──> Handshaking (TLS) ──> AwaitingGreeting ──> Relaying ──> Draining
//       │                │                     │  │               │            ^  │
//       │                │                     │  └───────────────┼────────────┘  │
//       │                │                     │   the newsreader │ closed first  │
//       └────────────────┴─────────────────────┘                  │               │
//         Fail: a "400 Varnel:" line │                            │               │
//                                    v                            │               │
//                                 Closing <───────────────────────┴───────────────┘
//                                    │     the server's close, a time-out, an error;
//                                    v     Draining: the last reply owed has come;
//                                 Closed   Relaying: giving way, or the newsreader's
//                                          close with no reply owed
//
// Fail writes the "400 Varnel:" line: the connect states' failures, and a
// server that closes before its greeting's line has ended (its first bytes
// already moved the loop on to Relaying or Draining). Otherwise Relaying
// and Draining reach Closing with nothing of Varnel's own sent.
//
// Any state goes to Closed at once on a stop, or when the newsreader
// resets or fails; a connect state also when the newsreader closes having
// asked nothing.
enum class TRelayState {
    Connecting,        // name lookup, then each address in turn
    Handshaking,       // TLS only
    AwaitingGreeting,  // the server speaks first; the newsreader's requests wait
    Relaying,          // both ways
    Draining,          // the newsreader closed its sending side, or its requests ended (the conversation's
                       // EndRequests): its last requests go on, replies still flow
    Closing,           // the server has gone: what is left goes to the newsreader, then the socket closes
    Closed,
};

// "relaying", for the log and for test messages.
const char* RelayStateName(TRelayState state);

// The whole of one newsreader connection, run on its connection thread: one
// poll() loop over the newsreader's socket, the server's (plain or TLS, or
// the name lookup while there is none yet) and a wake event. Both sockets
// are non-blocking, and both sides are TTransports (TSocketTransport for
// the newsreader, TUpstream for the server); what a side may not take yet
// waits in a bounded buffer and the loop stops reading the other side
// meanwhile, so TCP holds back whoever sends too fast:
//
//   newsreader --read--> conversation --> requests (1 MiB at most) --write--> server
//   server --read--> conversation --> transcoder --> replies (about kReplyBatchLimit) --write--> newsreader
//
// The conversation model pairs each reply with its command on the way; it
// holds back COMPRESS and STARTTLS and answers them itself, and tells the
// loop where each article reply begins and ends.
//
// Owns the server connection, the conversation, the transcoder and the
// reporter that sends the connection's events to the GUI thread; it never
// waits for the GUI thread.
class TRelayLoop final : private TConversationSink {
public:
    // Connection thread. entry is the newsreader's connection; its number
    // goes in the connection's events.
    TRelayLoop(TConnectionContext& listener, TConnectionEntry& entry);
    ~TRelayLoop() override;
    TRelayLoop(const TRelayLoop&) = delete;
    TRelayLoop& operator=(const TRelayLoop&) = delete;

    // Connection thread: runs the connection to its end.
    void Run();

    // Any thread: the loop ends the pass it is in, and the next one looks
    // at the transcode options first.
    void Wake() { FEntry.Wake().Signal(); }
    // Any thread: how many request bytes wait for the server.
    std::size_t RequestBytesWaiting() const { return FRequestsWaiting.load(); }
    // Any thread: how many reply bytes waited for the newsreader after the
    // last pass, and how many passes have ended. A pass that ends after an
    // option change has polled every socket the loop wanted: what was not
    // read by then was held back.
    std::size_t ReplyBytesWaiting() const { return FRepliesWaiting.load(); }
    std::uint64_t PassesEnded() const { return FPassesEnded.load(); }
    // Any thread.
    TRelayState State() const { return FState.load(); }
    // Any thread: since when the connection has been relaying with nothing
    // outstanding (no reply owed, nothing waiting either way) and nothing
    // moving; time_point::max() while it is not so.
    std::chrono::steady_clock::time_point IdleSince() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(FIdleSince.load(std::memory_order_relaxed)));
    }

private:
    using TClock = std::chrono::steady_clock;

    // About the most text a read of size bytes gives: yEnc decodes to at
    // most its size, and UU takes 63 bytes a line for 45 of them (1.4); a
    // begin or end line adds a few hundred. Finishing a line held from
    // earlier reads can give more: the batch then grows past its room once.
    static constexpr std::size_t TextRoomFor(std::size_t size) { return size + size / 2 + 1024; }

    // One pass: what to poll for, the poll, and what came of it.
    void Pass();
    bool ShouldPoll();
    int PollTimeout(TClock::time_point now) const;
    // Follows the transcode options when their version has grown.
    void FollowOptions();
    void Enter(TRelayState state);
    // Ends the connection with the failure told to the newsreader and the row.
    void Fail(const TConnectFailure& failure);
    void Fail(const std::string& reason);
    // The newsreader's slot is given back; the connection may live on.
    void FreeSlot();
    void CheckDeadlines(TClock::time_point now);
    // Tells IdleSince() how the connection stands after a pass.
    void PublishIdle();
    // The listener gave its slot to a newcomer: it closes, saying why.
    void GiveWay();

    // Connecting (relay_loop_connect.cpp).
    void StartConnecting();
    void LookupFinished();
    void ConnectNextAddress();
    void ConnectFinished();
    void HandshakeStep();
    // False when the first bytes are not a greeting, or the requests that
    // waited for it could not be written (the connection then failed).
    bool GreetingArrived(TByteView first);
    short ServerEvents() const;
    int ServerFd() const;
    void ServerReady(short revents);

    // The newsreader's side (relay_loop_sides.cpp).
    short NewsreaderEvents() const;
    void NewsreaderReady(short revents);
    void ReadNewsreader();
    void NewsreaderClosedSending();
    // The newsreader waits for nothing more from the server: the server's
    // connection can end now (TLS with its close_notify).
    bool NothingOwed() const { return !FConversation.RepliesOwed(); }
    // Sends what it can of the replies without waiting. False when the
    // newsreader has gone (the connection is then closed).
    bool SendReplies();
    bool RepliesPending() const { return FReplySent < FReplyBuffer.size(); }
    void Linger();

    // The server's side (relay_loop_sides.cpp).
    // The next read's text fits behind what waits for the newsreader.
    bool ReplyRoom() const {
        return FReplyBuffer.size() - FReplySent + TextRoomFor(kServerReadSize) <= kReplyBatchLimit;
    }
    // The server may be read: its text has room, and the GUI thread has not
    // fallen so far behind that the events of another read would pile up.
    bool ServerReadable() const { return ReplyRoom() && !FReporter.Full() && !FFilling; }
    // Bytes of the server's that came after a held 430 and wait for it to be settled.
    bool HeldWaiting() const { return FHeldAt < FHeld.size(); }
    void ReadServer();
    // Gives the server's (or a fill server's) bytes to the conversation;
    // how many it took, or npos when the connection ended over them.
    std::size_t FeedReplies(TByteView bytes);
    void ServerClosed();
    void SendRequests();
    void AppendRequests(TByteView bytes);

    // What the conversation passes on (relay_loop_sides.cpp).
    void ToServer(TByteView bytes) override;
    void ServerText(TByteView bytes) override;
    void OwnReply(TByteView text) override;
    void ArticleBegins() override;
    void ArticleEnds(const TArticleReply& reply) override;
    void Transparent(TByteView reason) override;
    void EndRequests(TByteView reason) override;
    void ListingLine(TListing listing, TByteView line) override;
    bool ArticleMissing() override;

    // Fill servers (relay_loop_fill.cpp).
    bool FillReadOn() const;
    void AskNextFill();
    void FillReady(short revents);
    void FillOutcome(TFillConnection::TOutcome outcome);
    void FillFailed();
    void ReadFill();
    void FeedFill(TByteView bytes);
    void FinishFill(bool found);
    void CloseFill(std::size_t index);
    void CloseFills();
    // The conversation passed the held 430 on by itself: the fill attempt is void.
    void DropVoidFill();
    void CheckFills(TClock::time_point now);
    int FillTimeout(TClock::time_point now) const;
    TFillConnection* ActiveFill() const { return FFilling ? FFills[FFillIndex].get() : nullptr; }
    std::string FillPlace(std::size_t index) const;
    // The transcoder is told what article reply the status line begins.
    void BeginArticleReply();
    // The transcoder and the conversation follow the options.
    void ApplyTranscodeOptions(const TTranscodeOptions& options);
    // After the conversation has taken bytes: what it decided, the loop does.
    void FollowConversation();

    // The row's rate: what came from the server in the last second.
    void UpdateRate(TClock::time_point now);

    TConnectionContext& FListener;
    TConnectionEntry& FEntry;  // the newsreader's: its socket, the wake event, a stop asked for
    TConnectionSettings FServer;
    const TTranscodeSnapshot& FOptions;
    std::uint64_t FOptionsVersion = 0;  // of the options the transcoder follows
    TConnectionReporter FReporter;
    TReplyTranscoder FTranscoder;
    TConversation FConversation;
    TSocketTransport FNewsreader;  // over the entry's socket
    TUpstream FUpstream;

    std::atomic<TRelayState> FState{TRelayState::Connecting};
    std::atomic<TClock::rep> FIdleSince{TClock::time_point::max().time_since_epoch().count()};
    // Why the connection failed, for the activity log; empty when it simply ended.
    std::string FCloseReason;
    TClock::time_point FDeadline{TClock::time_point::max()};  // of the state, or of the idle limit
    TClock::time_point FLastTraffic{};
    TClock::time_point FLastFromServer{};

    // Connecting.
    std::unique_ptr<TNameLookup> FLookup;
    std::vector<TResolvedAddress> FAddresses;
    std::size_t FNextAddress = 0;
    std::string FLastConnectError;
    bool FGreeted = false;        // the greeting's first bytes came
    bool FGreetingWhole = false;  // its line has ended
    short FHandshakeEvents = POLLIN;

    // The newsreader's side.
    bool FNewsreaderSending = true;  // it has not closed its sending side
    bool FSlotFreed = false;
    bool FServerShutDown = false;  // plain: the server was told nothing more comes
    TByteString FRequests;         // from FRequestSent on, waiting for the server
    std::size_t FRequestSent = 0;
    std::atomic<std::size_t> FRequestsWaiting{0};
    TByteString FReplyBuffer;  // from FReplySent on, waiting for the newsreader
    std::size_t FReplySent = 0;
    std::atomic<std::size_t> FRepliesWaiting{0};
    std::atomic<std::uint64_t> FPassesEnded{0};
    bool FLingering = false;

    // What the row and the log are told of the traffic.
    TClock::time_point FArticleStart{};
    TClock::time_point FRateStart{};
    std::int64_t FRateBytes = 0;
    bool FRateShown = false;  // the row shows a rate, not idle

    // The server's side.
    bool FServerMore = false;  // the last read filled the buffer, or TLS holds bytes
    int FReadsWithoutPoll = 0;
    std::array<char, kServerReadSize> FReadBuffer;  // not cleared: only what a read gave is used
    std::array<char, kNewsreaderReadSize> FRequestRead;

    // Fill servers: a connection to each, opened on need, by the servers' order.
    std::vector<std::unique_ptr<TFillConnection>> FFills;
    bool FFilling = false;        // a 430 is held, or a fill server's reply takes its place
    bool FFillStreaming = false;  // that reply is under way
    bool FFillFresh = false;      // the connection asked was opened for this article
    bool FFillMore = false;       // its last read filled the buffer, or TLS holds bytes
    std::size_t FFillIndex = 0;   // the fill server asked now
    TByteString FFillRequest;     // "ARTICLE <id>" CR LF
    TByteString FFillId;          // its Message-ID
    TByteString FFillNumber;      // asked by this number (a 423): the reply's status line carries it
    bool FMimeListings = false;   // listings' lines go to the MIME verdicts
    TByteString FHeld;            // the server's bytes after a held 430, from FHeldAt on
    std::size_t FHeldAt = 0;
};

}  // namespace varnel
