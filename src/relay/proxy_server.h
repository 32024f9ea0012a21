#pragma once

// Public face of the listener, fixed so the window and the console mode can
// be built against it. The relay owns the implementation and the private part.

#include <functional>
#include <string>

#include "byte_string.h"
#include "gui_handoff.h"
#include "indicator_flags.h"
#include "indicator_row.h"

namespace varnel {

class TClientThread;

// Where connections go: written by Start while the listener is stopped,
// read by connection threads when a connection begins.
struct TConnectionSettings {
    TByteString RemoteAddress;
    int RemotePort = 119;
    int LocalPort = 119;
};

// "Windows socket error: %s (%d), on API '%s'"
class TSocketError;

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
};

}  // namespace varnel
