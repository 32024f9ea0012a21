#pragma once

#include <atomic>
#include <memory>

#include "relay/socket.h"

namespace varnel {

class TRelayThread;
class TConnectionThread;

// One accepted newsreader connection, an entry of the listener's list.
// Owned by the listener; the connection thread serves it, the relay writes
// to it and closes it as its last act.
//
// "Closing" shuts the socket down and marks it closed but keeps the
// descriptor until the entry is freed, after both threads have ended: a
// descriptor closed while another thread polls it could be reused under it.
class TConnectionEntry {
public:
    explicit TConnectionEntry(TSocket socket);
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
    // The connection thread waits on this besides the socket.
    const TWakeEvent& Wake() const { return FWake; }

    // Set by the connection thread once its work has ended; the entry has
    // then left the list of open connections.
    std::atomic<bool> FFinished{false};
    // The number the connection goes by in the activity log, given in the
    // order the listener accepted them; set before the thread starts.
    int FNumber = 0;
    // Guarded by the listener's connection-list lock.
    TRelayThread* FRelay = nullptr;
    std::unique_ptr<TConnectionThread> FThread;

private:
    TSocket FSocket;
    std::atomic<bool> FOpen{true};
    TWakeEvent FWake;
};

}  // namespace varnel
