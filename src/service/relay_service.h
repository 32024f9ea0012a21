#pragma once

#include <map>
#include <memory>
#include <string>

#include "relay/allowed_clients.h"
#include "relay/connection_context.h"
#include "relay/connection_event.h"
#include "relay/listener.h"
#include "relay/overview_index.h"
#include "relay/tls_client.h"
#include "relay/transcode_snapshot.h"
#include "service/gui_handoff.h"
#include "service/indicator_row.h"
#include "service/indicator_rows.h"
#include "settings/settings_values.h"
#include "transcode/transcode_options.h"

namespace varnel {

// Varnel running: the listener and its connections, the hand-off that brings
// their events to the GUI thread, the subscribers those events go to, the
// options the connections follow and the certificates they trust. The
// window and the console mode are faces over it: they start and stop it,
// apply options and trust certificates only through it, and present the
// events it gives them.
//
// The thread that constructs it is its GUI thread: every method runs there,
// and the events are delivered there, one delivery at a time through
// Handoff(), which that thread serves (the window from its event loop, the
// console by waiting in it). Destroying it stops it first.
class TRelayService {
public:
    // strip: where the rows of the open connections go, laid out by the
    // Show options; null: no rows. It outlives the service.
    explicit TRelayService(TIndicatorStrip* strip = nullptr, const TShowOptions& show = {});
    ~TRelayService();
    TRelayService(const TRelayService&) = delete;
    TRelayService& operator=(const TRelayService&) = delete;

    // Each connection's events, and the listener's notices (Refused,
    // TurnedAway), go to the rows first, then to each sink in the order
    // they subscribed. Sinks outlive the service.
    void Subscribe(TConnectionEventSink& sink);
    TGuiHandoff& Handoff() { return FHandoff; }

    // Starts listening with the server, the ports, TLS, its CA file and
    // Run Locally of settings, the certificates trusted so far shared with
    // the relays. Throws "No server to connect to" when settings name none,
    // the listener's TSocketError, or TTlsSetupError when TLS is on and its
    // CA file cannot be used. Only while stopped.
    void Start(const TStoredSettings& settings);
    // Ends every connection; returns once their last events (the closes,
    // which take the rows away) have been delivered. Nothing when stopped.
    void Stop();
    bool Listening() const { return FListener.Listening(); }
    // What the last Start took.
    const TConnectionSettings& ConnectionSettings() const { return FListener.ConnectionSettings(); }
    // "127.0.0.1", "0.0.0.0", or empty when stopped.
    std::string ListeningAddress() const { return FListener.ListeningAddress(); }
    int ListeningPort() const { return FListener.ListeningPort(); }
    // Where newsreaders find it: the listening address with Run Locally on,
    // otherwise this machine's address on the network, not "0.0.0.0".
    std::string NewsreaderAddress() const;
    // Connections that hold a slot, and those still delivering replies to
    // a newsreader that has closed its side: one row each.
    int OpenConnectionCount() { return FListener.OpenConnectionCount(); }
    // Tests: every newsreader is taken to come from this address; empty for
    // the real one.
    void AssumePeerAddress(const std::string& address) { FListener.AssumePeerAddress(address); }

    // The newsreaders served with Run Locally off; any time.
    void SetAllowedClients(TAllowedClients allowed);
    // The certificates trusted from the start (the stored ones); then each
    // one the user trusts, which counts from the next handshake on, live
    // connections' included.
    void SetTrustedCertificates(const std::map<std::string, std::string>& pins);
    void TrustCertificate(const std::string& place, const std::string& fingerprint);

    // What the transcoders follow (Decode, Check CRC, Attachments As): new
    // connections take them, live ones at the top of their next pass.
    void SetTranscodeOptions(const TTranscodeOptions& options);
    // What the rows show; they are laid out again at once.
    void SetShowOptions(const TShowOptions& options);

private:
    TGuiHandoff FHandoff;
    TTranscodeSnapshot FTranscode;
    TConnectionEventFanout FEvents;
    std::unique_ptr<TIndicatorRows> FRows;
    // Replaced while stopped only: a running listener's settings hold it.
    std::shared_ptr<TCertificatePins> FPins = std::make_shared<TCertificatePins>();
    // What MIME output decided about articles, for as long as the service
    // lives: a newsreader's HEAD and its BODY may come on two connections,
    // or on either side of a restart.
    std::shared_ptr<TMimeVerdicts> FMimeVerdicts = std::make_shared<TMimeVerdicts>();
    // Article numbers' Message-IDs from the overview listings, kept while
    // the server stays the same: numbers are that server's own.
    std::shared_ptr<TOverviewIndex> FOverviewIndex = std::make_shared<TOverviewIndex>();
    std::string FOverviewServer;
    bool FRunLocally = true;
    // Last: it goes first, delivering its last events to the rows and sinks.
    TListener FListener;
};

}  // namespace varnel
