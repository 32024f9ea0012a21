#pragma once

// The four program operations on the store. Each opens the key, works and
// closes it again, also when it fails. A key that cannot be opened makes an
// operation do nothing; a read or write that fails ends the operation at
// that value, after the key is closed.

#include <filesystem>
#include <string>

#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel {

// Values the caller has from elsewhere (the command line) and will not take
// from the store: they stay unread, so a bad stored one cannot stop the load.
struct TLoadSkips {
    bool RemotePort = false;
    bool LocalPort = false;
};

struct TLoadedSettings {
    // What was read, over the design defaults. After a failed read: the
    // values before the bad one; the rest keep their defaults.
    TStoredSettings Values;
    // The database file is damaged or not ours: one sentence to show once.
    // The load then read nothing.
    std::string StoreProblem;
    // A value could not be read ("Invalid data type for '%s'", "Failed to
    // get data for '%s'"): the load stopped there.
    std::string ReadError;
};

// Once at start-up. The port fields are clamped to 1..65535.
[[nodiscard]] TLoadedSettings LoadSettings(TLoadSkips skip = {},
                                           const std::filesystem::path& database = DefaultSettingsDatabase());

// After every option toggle: all eleven options, and the position when it is
// kept. Throws TSettingsError when a write fails.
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

// When the window closes: "Maximized", and the position when it is kept.
void SaveWindowState(const TStoredSettings& settings,
                     const std::filesystem::path& database = DefaultSettingsDatabase());

}  // namespace varnel
