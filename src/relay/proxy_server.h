#pragma once

// Public face of the listener, fixed so the window and the console mode can
// be built against it. The relay owns the implementation and the private part.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "byte_string.h"
#include "gui_handoff.h"
#include "indicator_flags.h"
#include "indicator_row.h"
#include "socket.h"

namespace varnel {

class TClientThread;
class TConnectionEntry;
class TFileServerThread;

// Where connections go: written by Start while the listener is stopped,
// read by connection threads when a connection begins.
struct TConnectionSettings {
    TByteString RemoteAddress;
    int RemotePort = 119;
    int LocalPort = 119;
};

// TSocketError ("Windows socket error: %s (%d), on API '%s'") is in socket.h.

// The local listener: accepts newsreader connections and gives each a
// connection thread of its own. Owned by the window (or the console mode);
// owns the accept thread and every connection entry.
class TProxyServer {
public:
    // strip may be null: connections then get no indicator row and make no
    // hand-offs. handoff, strip and options outlive the listener.
    TProxyServer(TGuiHandoff& handoff, TIndicatorStrip* strip, const TIndicatorOptions& options);
    ~TProxyServer();  // stops listening first

    // Only while stopped.
    void SetConnectionSettings(const TConnectionSettings& settings);
    const TConnectionSettings& ConnectionSettings() const;

    // GUI thread. Throws TSocketError (a std::runtime_error) on failure.
    void StartListening(int localPort, bool localOnly);
    // GUI thread. Returns when every connection, relay and row has gone;
    // serves hand-offs while it waits. Nothing when not listening.
    void StopListening();
    bool Listening() const;
    // "127.0.0.1", "0.0.0.0", or empty when not listening.
    std::string ListeningAddress() const;
    // The port actually bound (useful when 0 was asked for in tests).
    int ListeningPort() const;

    // Under the connection-list lock, every live relay in list order; an
    // exception from action is ignored and the walk goes on.
    void ForEachRelay(const std::function<void(TClientThread&)>& action);

    TProxyServer(const TProxyServer&) = delete;
    TProxyServer& operator=(const TProxyServer&) = delete;

private:
    friend class TFileServerThread;
    using TEntryList = std::list<std::shared_ptr<TConnectionEntry>>;

    void AcceptLoop();
    void Accepted(TSocket socket);
    // Called by a connection thread when its work has ended.
    void Release(TConnectionEntry& entry);
    // Joins the threads of released entries and frees them.
    void Reap();
    int OpenConnectionCount();
    void SetRelay(TConnectionEntry& entry, TClientThread* relay);

    TGuiHandoff& FHandoff;
    TIndicatorStrip* FStrip;
    const TIndicatorOptions& FOptions;
    TConnectionSettings FSettings;

    TSocket FListenSocket;
    std::string FListeningAddress;
    int FListeningPort = 0;
    std::atomic<bool> FListening{false};
    std::atomic<bool> FStopping{false};
    TWakeEvent FAcceptWake;  // stop, or an entry to reap
    std::thread FAcceptThread;

    std::mutex FListLock;  // the connection-list lock
    TEntryList FConnections;  // open, in order of acceptance
    TEntryList FReleased;     // work ended, thread not yet joined
};

}  // namespace varnel
