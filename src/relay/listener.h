#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

#include "base/byte_string.h"
#include "relay/allowed_clients.h"
#include "relay/connection_context.h"
#include "relay/event_channel.h"
#include "relay/handoff.h"
#include "relay/socket.h"
#include "relay/transcode_snapshot.h"

namespace varnel {

class TRelayLoop;
class TConnectionEntry;

// TSocketError ("socket error: %s (%d), on API '%s'") is in socket.h; the
// listener's own add the port (ListenErrorDetail).

// What a failed listen adds to the socket error: the port, and for a port
// that needs administrator rights the advice to take one that does not.
std::string ListenErrorDetail(int error, int port);

// The local listener: accepts newsreader connections and gives each a
// connection thread of its own. Owned by the relay service;
// owns the accept thread and every connection entry.
class TListener final : private TConnectionContext {
public:
    // Each connection's events go to events on the GUI thread, through the
    // hand-off; events may be null: connections then make no hand-offs.
    // handoff, events and options outlive the listener; the relays follow
    // options.
    TListener(THandoff& handoff, TConnectionEventSink* events, const TTranscodeSnapshot& options);
    ~TListener();  // stops listening first

    // Only while stopped.
    void SetConnectionSettings(const TConnectionSettings& settings);
    const TConnectionSettings& ConnectionSettings() const override;

    // GUI thread. Throws TSocketError (a std::runtime_error) on failure, and
    // TTlsSetupError when TLS is on and its CA file cannot be used.
    void StartListening(int localPort, bool localOnly);
    // GUI thread. Returns when every connection and relay has gone and its
    // last events (the closes, which remove the rows) have been delivered;
    // serves hand-offs while it waits. Nothing when not listening.
    void StopListening();
    bool Listening() const;
    // "127.0.0.1", "0.0.0.0", or empty when not listening.
    std::string ListeningAddress() const;
    // The port actually bound (useful when 0 was asked for in tests).
    int ListeningPort() const;

    // Any thread: connections still alive, the ones that hold a slot and the
    // ones still delivering replies to a newsreader that closed its side;
    // one row each. Those that hold a slot are at most kConnectionLimit.
    int OpenConnectionCount();

    // Any thread; checked at each accept. Connections from this machine
    // (loopback) are always served; others only from these ranges, the rest
    // are closed without a byte, and a Refused event (Connection 0, the
    // peer's address) tells the sink. A newsreader turned away because every
    // slot is taken, or because the system has no descriptor, thread or
    // memory for it, gets TooManyConnectionsLine() or CannotServeLine() where
    // it could be accepted at all, and the sink a TurnedAway event whose text
    // says why. The listener's events take their own channel to the sink, so
    // the accept thread never waits for the GUI thread; while a full one
    // waits for it, no more newsreaders are accepted.
    void SetAllowedClients(TAllowedClients allowed);
    // Tests: every accepted connection is taken to come from this address
    // ("198.51.100.7", "2001:db8::1"); empty for the real one. Any thread.
    void AssumePeerAddress(const std::string& address);

    // Under the connection-list lock, every live relay in list order; an
    // exception from action is ignored and the walk goes on.
    void ForEachRelay(const std::function<void(TRelayLoop&)>& action);

    // Any thread: wakes every live relay, so that one waiting in its poll
    // looks at the transcode options at once rather than at its next
    // traffic. Nothing here waits for a relay.
    void WakeRelays();

    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

private:
    using TEntryList = std::list<std::shared_ptr<TConnectionEntry>>;

    // TConnectionContext, for the connection threads.
    THandoff& Handoff() override { return FHandoff; }
    TConnectionEventSink* Events() override { return FEvents; }
    const TTranscodeSnapshot& TranscodeOptions() const override { return FOptions; }
    void SetRelay(TConnectionEntry& entry, TRelayLoop* relay) override;
    void FreeSlot(TConnectionEntry& entry) override;
    void Release(TConnectionEntry& entry) override;

    void AcceptLoop();
    void Accepted(TSocket socket, const sockaddr_storage& peer);
    // Under the connection-list lock: moves the connections whose newsreader
    // has closed (its relay may not have seen it yet) to the draining list.
    void FreeSlotsOfClosedNewsreaders();
    // Under the connection-list lock: the connection idle longest, once idle
    // for GiveWayIdle, is asked to close and gives up its slot at once.
    // True when a slot came free.
    bool GiveWayToNewcomer();
    // accept() found no descriptor: the reserve one is given up for the
    // moment it takes to tell the newsreader waiting first.
    void AcceptWithoutDescriptors(int error);
    // Tells a newsreader that is not served why (line, on its socket fd)
    // and the user (message). The caller closes the socket.
    void TurnAway(int fd, const std::string& line, const std::string& message);
    bool Allowed(const sockaddr_storage& peer);
    // Joins the threads of released entries and frees them.
    void Reap();

    THandoff& FHandoff;
    TConnectionEventSink* FEvents;
    const TTranscodeSnapshot& FOptions;
    TConnectionSettings FSettings;
    // The last number given: they go on counting across Stop and Start, so
    // the log never names two connections alike.
    std::atomic<int> FConnectionNumber{0};

    TSocket FListenSocket;
    // Kept open while listening, so that a newsreader met with every
    // descriptor in use can still be accepted and told why.
    TSocket FReserve;
    bool FShortOfDescriptors = false;  // accept thread: said once until an accept succeeds
    std::string FListeningAddress;
    int FListeningPort = 0;
    std::atomic<bool> FListening{false};
    std::atomic<bool> FStopping{false};
    TWakeEvent FAcceptWake;  // stop, an entry to reap, or room for notices
    TEventChannel FNotices;  // refused and turned-away newsreaders
    std::thread FAcceptThread;

    std::mutex FListLock;     // the connection-list lock
    TEntryList FConnections;  // holding a slot, in order of acceptance
    TEntryList FDraining;     // newsreader gone, last replies still draining; oldest first
    TEntryList FReleased;     // work ended, thread not yet joined
    // Guarded by the connection-list lock.
    TAllowedClients FAllowedClients;
    std::optional<sockaddr_storage> FAssumedPeer;
};

}  // namespace varnel
