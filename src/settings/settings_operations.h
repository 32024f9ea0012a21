#pragma once

// The four program operations on the store. Each opens the key, works and
// closes it again, also when it fails. A key that cannot be opened makes an
// operation do nothing. The load skips a value it cannot read and reads the
// rest; a write that fails ends its operation at that value, after the key
// is closed.

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel {

// Values the caller has from elsewhere (the command line) and will not take
// from the store: they stay unread, so a bad stored one cannot stop the load.
struct TLoadSkips {
    bool RemotePort = false;
    bool LocalPort = false;
    bool UseTls = false;
    bool TlsCaFile = false;
};

struct TLoadedSettings {
    // What was read, over the design defaults; a value that could not be
    // read keeps its default.
    TStoredSettings Values;
    // The database file is damaged or not ours: one sentence to show once.
    // The load then read nothing.
    std::string StoreProblem;
    // The database file cannot be opened at all (a folder in its place, no
    // rights, locked): the sentence the settings listing gives. The load
    // then read nothing. The window keeps silent about it, as about a key
    // that cannot be opened; the console says it.
    std::string StoreUnavailable;
    // One line per value that could not be read, naming it and what it
    // should hold: "Show Hints: expected a number; its default is used".
    std::vector<std::string> Skipped;
    // "TLS CA File" could not be read (its line is in Skipped): a start could
    // trust other certificates than the user chose, so nothing may relay
    // until the store is mended.
    bool RelayBlocked = false;
    // "Use TLS" could not be read, or the store could not be read at all
    // (a line in Skipped says so): a start could reach the server in plain
    // text, so nothing may relay until the user says which ("/tls" or
    // "/tls:off", the window's TLS box).
    bool TlsUnknown = false;
};

// Once at start-up. The port fields are clamped to 1..65535.
[[nodiscard]] TLoadedSettings LoadSettings(TLoadSkips skip = {},
                                           const std::filesystem::path& database = DefaultSettingsDatabase());

// After every option toggle: every option, and the position and size when
// they are kept. Throws TSettingsError when a write fails.
void SaveOptions(const TStoredSettings& settings,
                 const std::filesystem::path& database = DefaultSettingsDatabase());

// After Start has begun listening: the ports and TLS settings Start captured
// and the address list (only when it has an entry).
void SaveConnectionSettings(const TStoredSettings& settings,
                            const std::filesystem::path& database = DefaultSettingsDatabase());

// When the user trusts a refused certificate: its fingerprint under
// "host:port" in the "Trusted Certificates" subkey. Throws TSettingsError.
void SaveTrustedCertificate(const std::string& place, const std::string& fingerprint,
                            const std::filesystem::path& database = DefaultSettingsDatabase());

// When the fill servers' dialog is closed with OK: the whole list, in its
// order, in place of what was stored. Throws TSettingsError.
void SaveFillServers(const std::vector<TFillServer>& servers,
                     const std::filesystem::path& database = DefaultSettingsDatabase());

// When the window closes: "Maximized", and the position and size when they
// are kept.
void SaveWindowState(const TStoredSettings& settings,
                     const std::filesystem::path& database = DefaultSettingsDatabase());

}  // namespace varnel
