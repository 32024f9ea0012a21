#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "transcode/byte_string.h"
#include "relay/connection_context.h"
#include "relay/gui_handoff.h"
#include "transcode/indicator_flags.h"
#include "relay/indicator_row.h"
#include "relay/socket.h"

namespace varnel {

class TRelayThread;
class TConnectionEntry;

// TSocketError ("Windows socket error: %s (%d), on API '%s'") is in socket.h.

// The local listener: accepts newsreader connections and gives each a
// connection thread of its own. Owned by the window (or the console mode);
// owns the accept thread and every connection entry.
class TListener final : private TConnectionContext {
public:
    // strip may be null: connections then get no indicator row and make no
    // hand-offs. handoff, strip and options outlive the listener.
    TListener(TGuiHandoff& handoff, TIndicatorStrip* strip, const TIndicatorOptions& options);
    ~TListener();  // stops listening first

    // Only while stopped.
    void SetConnectionSettings(const TConnectionSettings& settings);
    const TConnectionSettings& ConnectionSettings() const override;

    // GUI thread. Throws TSocketError (a std::runtime_error) on failure, and
    // TTlsSetupError when TLS is on and its CA file cannot be used.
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
    void ForEachRelay(const std::function<void(TRelayThread&)>& action);

    // Any thread: hands the four indicator options to every live relay, which
    // takes them at the top of its next loop pass and lays its row out again.
    // Nothing here waits for a relay; one that fails does not stop the others.
    void PostIndicatorFlags(const TIndicatorFlags& flags);

    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

private:
    using TEntryList = std::list<std::shared_ptr<TConnectionEntry>>;

    // TConnectionContext, for the connection threads.
    TGuiHandoff& Handoff() override { return FHandoff; }
    TIndicatorStrip* Strip() override { return FStrip; }
    TIndicatorFlags CurrentFlags() const override { return FOptions.Load(); }
    int OpenConnectionCount() override;
    void SetRelay(TConnectionEntry& entry, TRelayThread* relay) override;
    void Release(TConnectionEntry& entry) override;

    void AcceptLoop();
    void Accepted(TSocket socket);
    // Joins the threads of released entries and frees them.
    void Reap();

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
