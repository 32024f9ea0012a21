#pragma once

// The fill servers' Test: one connection to a fill server, made as a relay
// makes it (the name lookup, TLS with the main server's verification and
// the trusted certificates, the greeting, AUTHINFO USER and PASS), then
// dropped, and the outcome in words for the user. The password is in no
// word of it.

#include <chrono>
#include <map>
#include <string>

#include "relay/fill_servers.h"
#include "relay/name_lookup.h"
#include "relay/socket.h"
#include "relay/tls_client.h"
#include "settings/settings_values.h"

namespace varnel {

// A relay's own budget for a fill server to become ready.
inline constexpr std::chrono::milliseconds kFillCheckTime = TFillTimes{}.Ready;

struct TFillCheckResult {
    // Connected, greeted and, with a user, logged in.
    bool Ready = false;
    // "Connected and logged in to fill.example.org:119 in 0.12 s",
    // "Login refused: 481 Authentication failed", "Could not connect:
    // connection refused", "Certificate not trusted: certificate expired".
    std::string Text;
};

class TFillServerCheck {
public:
    // pins: the certificates the user trusts, "host:port" -> fingerprint.
    // An empty resolver is the system's.
    TFillServerCheck(const TFillServer& server, const std::map<std::string, std::string>& pins,
                     TResolver resolver = {});
    TFillServerCheck(const TFillServerCheck&) = delete;
    TFillServerCheck& operator=(const TFillServerCheck&) = delete;

    // Blocks until the outcome is known, the time is up or Cancel is
    // called; once per object.
    TFillCheckResult Run(std::chrono::milliseconds time = kFillCheckTime);
    // From any thread: Run returns at once.
    void Cancel() const { FWake.Signal(); }

private:
    TFillServerSettings FServer;
    TCertificatePins FPins;
    TResolver FResolver;
    TWakeEvent FWake;
};

}  // namespace varnel
