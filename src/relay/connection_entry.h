#pragma once

#include <atomic>
#include <memory>

#include "relay/socket.h"

namespace varnel {

class TRelayLoop;
class TConnectionThread;

// One accepted newsreader connection, an entry of the listener's list.
// Owned by the listener; its connection thread runs the relay loop on it.
//
// "Closing" shuts the socket down and marks it closed but keeps the
// descriptor until the entry is freed, after its thread has ended: a
// descriptor closed while the thread polls it could be reused under it.
class TConnectionEntry {
public:
    // Takes the socket only when it succeeds: a newsreader that cannot be
    // served can still be told why.
    explicit TConnectionEntry(TSocket&& socket);
    ~TConnectionEntry();
    TConnectionEntry(const TConnectionEntry&) = delete;
    TConnectionEntry& operator=(const TConnectionEntry&) = delete;

    int Fd() const { return FSocket.Fd(); }
    bool Open() const { return FOpen.load(); }
    // Any thread. Wakes the connection thread so it notices.
    void Close() {
        FOpen = false;
        FSocket.Shutdown();
        FWake.Signal();
    }
    // Any thread: the connection is to end at once (Stop).
    void RequestStop() {
        FStopRequested = true;
        FWake.Signal();
    }
    bool StopRequested() const { return FStopRequested.load(); }
    // Any thread: an idle connection is to close, so that a newsreader that
    // found every slot taken is served in its place.
    void RequestGiveWay() {
        FGiveWayRequested = true;
        FWake.Signal();
    }
    // Connection thread: whether one came since it last looked.
    bool TakeGiveWayRequest() { return FGiveWayRequested.exchange(false); }
    // The connection thread polls this beside its sockets: a stop, posted
    // options.
    const TWakeEvent& Wake() const { return FWake; }

    // Set by the connection thread once its work has ended; the entry has
    // then left the listener's lists of live connections.
    std::atomic<bool> FFinished{false};
    // The number the connection goes by in the activity log, given in the
    // order the listener accepted them; set before the thread starts.
    int FNumber = 0;
    // Guarded by the listener's connection-list lock.
    TRelayLoop* FRelay = nullptr;
    std::unique_ptr<TConnectionThread> FThread;

private:
    TWakeEvent FWake;  // made first: the one part that can fail
    TSocket FSocket;
    std::atomic<bool> FOpen{true};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FGiveWayRequested{false};
};

}  // namespace varnel
