#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "relay/connect_failure.h"
#include "transcode/block_check.h"

namespace varnel {

// What one article reply cost, for its line in the log and the console.
struct TArticleReport {
    std::string Command;     // "ARTICLE", "HEAD" or "BODY"
    std::string Article;     // "<part1of3.abc@poster>", "1234" or empty
    std::int64_t Bytes = 0;  // as the server sent it
    double Seconds = 0;      // from its status line to its "." line
    bool Decoded = false;    // a yEnc block in it ended: Check is its verdict
    TBlockCheck Check;
};

// What a connection is doing, for its row.
enum class TConnectionActivity {
    Connecting,  // the name lookup, the connect, the handshake
    Idle,        // relaying, nothing moved in the last interval
    Moving,      // relaying, at a rate
};

// What happened on one connection, or at the listener (Connection 0). The
// first eight kinds are news that is never lost; the rest are the latest
// state of something the row shows, where only the newest value matters
// (see TEventChannel).
enum class TConnectionEventKind {
    Opened,
    Closed,         // Text: why it failed; empty when it simply ended
    BlockChecked,   // Check; OnArticleLine: its line is the article's, which follows
    Article,        // Article: the reply's line, with the block that ended in it
    Note,           // Text: a line about the connection
    ConnectFailed,  // Failure: the server could not be reached; Closed follows
    Refused,        // Text: the address of a newsreader refused for it (the listener's)
    TurnedAway,     // Text: why a newsreader was turned away (the listener's)
    Name,           // Text: the block's display name; empty: none
    Progress,       // Position: 0..100
    State,          // Activity; Text: the server's host while Connecting; BytesPerSecond while Moving
    Lights,         // SendLight, ReceiveLight
    Bytes,          // FromServer, ToNewsreader: moved since the last Bytes event
};

// True for the kinds whose latest value replaces an earlier one.
constexpr bool IsLatestValue(TConnectionEventKind kind) {
    return kind >= TConnectionEventKind::Name;
}

// One event, posted by value from the relay to the GUI thread.
struct TConnectionEvent {
    TConnectionEventKind Kind = TConnectionEventKind::Opened;
    int Connection = 0;  // numbered from 1 in the order the listener accepted them
    std::chrono::system_clock::time_point Time{};
    std::string Text;
    TBlockCheck Check;
    bool OnArticleLine = false;
    TArticleReport Article;
    TConnectFailure Failure;
    int Position = 0;
    TConnectionActivity Activity = TConnectionActivity::Connecting;
    double BytesPerSecond = 0;
    bool SendLight = false;
    bool ReceiveLight = false;
    std::int64_t FromServer = 0;
    std::int64_t ToNewsreader = 0;
};

// Where a connection's events go, on the GUI thread (the window, the
// console, the indicator rows, the activity log).
class TConnectionEventSink {
public:
    virtual ~TConnectionEventSink() = default;
    virtual void ConnectionEvent(const TConnectionEvent& event) = 0;
};

// Hands each event to every subscriber, in the order they subscribed. GUI
// thread only; subscribers outlive it or unsubscribe first.
class TConnectionEventFanout final : public TConnectionEventSink {
public:
    void Subscribe(TConnectionEventSink& sink) { FSinks.push_back(&sink); }
    void ConnectionEvent(const TConnectionEvent& event) override {
        for (TConnectionEventSink* sink : FSinks) sink->ConnectionEvent(event);
    }

private:
    std::vector<TConnectionEventSink*> FSinks;
};

}  // namespace varnel
