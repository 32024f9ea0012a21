#pragma once

// What a Start hands the listener, taken from the settings: the one way from
// stored (or typed) values to a relay, for the window and the console mode.

#include <memory>
#include <optional>
#include <string>

#include "relay/allowed_clients.h"
#include "relay/connection_context.h"
#include "relay/tls_client.h"
#include "service/indicator_row.h"
#include "settings/settings_values.h"

namespace varnel {

// The server, the ports and TLS of settings. pins: the certificates the
// relays trust, shared with whoever trusts more while they run.
[[nodiscard]] TConnectionSettings ConnectionSettingsFrom(const TStoredSettings& settings,
                                                         std::shared_ptr<TCertificatePins> pins);

// What the connections' transcoders follow, and what the rows show: the one
// way from the options to the service's, for the window and the console.
constexpr TTranscodeOptions TranscodeOptionsOf(const TOptionSet& options) {
    return {.Decode = options[TOption::Decode],
            .CheckCrc = options[TOption::CheckCrc],
            .Attachments = options[TOption::AttachmentsAsMime] ? TAttachments::Mime : TAttachments::UU};
}
constexpr TShowOptions ShowOptionsOf(const TOptionSet& options) {
    return {.ShowProgressBar = options[TOption::ShowProgressBar],
            .ShowLights = options[TOption::ShowLights],
            .ShowFilename = options[TOption::ShowFilename]};
}

// The newsreaders served with Run Locally off.
struct TAllowedClientsSetting {
    // The stored ranges; the default ones when none are stored or the stored
    // text is not a list of ranges: never more open than asked for.
    TAllowedClients Clients;
    // Why the stored text was not taken, naming the value and the entry;
    // empty when it was, or when nothing is stored. Raw bytes of the entry:
    // the caller makes them printable for where it shows them.
    std::string Problem;
};
[[nodiscard]] TAllowedClientsSetting AllowedClientsFrom(const std::optional<TByteString>& stored);

}  // namespace varnel
