#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "relay/connection_event.h"
#include "relay/handoff.h"
#include "relay/socket.h"

namespace varnel {

// One connection's events on their way from its relay to the GUI thread.
// The relay sends; the events wait here, and the first one to arrive in an
// empty channel posts one delivery to the hand-off, which gives the GUI
// thread everything waiting by then, in order. So the hand-off holds at
// most one delivery per connection, and the relay never waits for the GUI
// thread.
//
// The queue stays bounded: a latest-value event (name, progress, state,
// lights, bytes) replaces the one of its kind that waits behind the last
// kept event, so between two kept events at most one of each kind waits.
// Kept events (opened, closed, block checked, article, note, connect
// failure) are never dropped: once kKeptLimit of them wait the channel is
// Full(), and the relay reads no more from its server (TCP holds the server
// back) until the GUI thread has taken them, when the room signal wakes
// the relay. Opened, Closed and ConnectFailed come once each and are taken
// even then.
class TEventChannel {
public:
    static constexpr std::size_t kKeptLimit = 1024;

    // Without a sink the channel drops every event at once.
    TEventChannel(THandoff& handoff, TConnectionEventSink* sink);
    ~TEventChannel();  // what still waits is delivered all the same
    TEventChannel(const TEventChannel&) = delete;
    TEventChannel& operator=(const TEventChannel&) = delete;

    bool Active() const { return FShared != nullptr; }
    // Relay thread. Never waits.
    void Send(TConnectionEvent event);
    // Relay thread: kept events are at the limit.
    bool Full() const;
    // Signalled on the GUI thread when a full channel has been emptied; null:
    // nothing is signalled (set before the signal's owner goes).
    void SetRoomSignal(const TWakeEvent* room);
    // Any thread: how many events wait, of any kind.
    std::size_t Waiting() const;

private:
    struct TShared {
        TConnectionEventSink* Sink = nullptr;
        mutable std::mutex Lock;
        std::deque<TConnectionEvent> Queue;
        std::size_t Kept = 0;
        bool Posted = false;  // a delivery waits in the hand-off
        const TWakeEvent* Room = nullptr;
        void Deliver();
    };

    THandoff& FHandoff;
    std::shared_ptr<TShared> FShared;
};

}  // namespace varnel
