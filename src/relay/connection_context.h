#pragma once

// What a connection thread needs of the listener that accepted it. The
// listener implements it; the connection thread sees nothing else of it.

#include <chrono>
#include <memory>
#include <string>

#include "relay/connection_event.h"
#include "relay/fill_servers.h"
#include "relay/handoff.h"
#include "relay/name_lookup.h"
#include "relay/overview_index.h"
#include "relay/relay_constants.h"
#include "relay/tls_client.h"
#include "relay/transcode_snapshot.h"
#include "transcode/mime_verdicts.h"

namespace varnel {

class TRelayLoop;
class TConnectionEntry;

// Where connections go: written by Start while the listener is stopped,
// read by connection threads when a connection begins.
struct TConnectionSettings {
    TByteString RemoteAddress;
    int RemotePort = 119;
    int LocalPort = 119;
    bool UseTls = false;
    std::string CaFile{};  // empty: the system's trust store alone
    // Made from CaFile by StartListening when UseTls is set and none was given.
    std::shared_ptr<const TTlsClientContext> Tls{};
    // Certificates the user trusts; may be null. Shared with the relay
    // service, which adds to it while the relays run.
    std::shared_ptr<TCertificatePins> Pins{};
    // What MIME output decided about articles, for the BODY replies that
    // follow; shared by every connection, and may be null (nothing kept).
    std::shared_ptr<TMimeVerdicts> MimeVerdicts{};
    // Where an article the server says it does not have is asked for next;
    // shared by every connection, and may be null (none).
    std::shared_ptr<TFillServers> FillServers{};
    // The Message-IDs the overview listings gave article numbers, so that a
    // 423 to a request by number can be filled too; shared by every
    // connection to the same server, and may be null (none kept).
    std::shared_ptr<TOverviewIndex> OverviewIndex{};
    TResolver Resolver{};  // empty: the system's
    // A connect to one address, and a TLS handshake, that take longer fail.
    std::chrono::milliseconds ConnectTimeout{30000};
    std::chrono::milliseconds HandshakeTimeout{30000};
    // A server that has not greeted by then (after the TLS handshake, with
    // TLS) is not answering as a news server; without TLS, one that expects
    // a TLS handshake waits for ever.
    std::chrono::milliseconds GreetingTimeout{30000};
    // The stored "Idle Minutes" (kIdleLimit when none is stored); shorter in tests.
    std::chrono::milliseconds IdleTimeout{kIdleLimit};
    // kDrainLimit and kGiveWayIdle; only tests set them otherwise.
    std::chrono::milliseconds DrainTimeout{kDrainLimit};
    std::chrono::milliseconds GiveWayIdle{kGiveWayIdle};
};

class TConnectionContext {
public:
    virtual THandoff& Handoff() = 0;
    // Where the connection's events go on the GUI thread; null: nowhere,
    // and the connection makes no hand-offs.
    virtual TConnectionEventSink* Events() = 0;
    // The transcode options, which the relay follows from pass to pass.
    virtual const TTranscodeSnapshot& TranscodeOptions() const = 0;
    virtual const TConnectionSettings& ConnectionSettings() const = 0;
    // Lists (or, with null, unlists) the connection's relay: the listener wakes
    // it for option changes and reads its idle time to choose who gives way.
    virtual void SetRelay(TConnectionEntry& entry, TRelayLoop* relay) = 0;
    // The newsreader has closed (or the connection is closing): its slot
    // may serve another newsreader while the last replies still drain.
    virtual void FreeSlot(TConnectionEntry& entry) = 0;
    // The connection thread's very last call: its work has ended.
    virtual void Release(TConnectionEntry& entry) = 0;

protected:
    ~TConnectionContext() = default;
};

}  // namespace varnel
