#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/cmdline/command_line.h"
#include "relay/allowed_clients.h"
#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel {

// What Start needs, as the window would have it after loading the settings.
struct TConsoleSettings {
    // The server, the ports, TLS, the options and the trusted certificates.
    TStoredSettings Values;
    TAllowedClients AllowedClients;  // "Allowed Clients", or the default ranges
    // The stored TLS settings cannot be read (or the store at all, and the
    // command line does not say whether TLS is on): the console must not relay.
    bool RelayBlocked = false;
};

// The settings the console mode starts with, loaded as the window loads
// them: the stored values, the overrides winning, the window's defaults for
// what is stored nowhere. Problems with the store go to problem, one line
// each (empty when none): the file, and each value that could not be read,
// which keeps its default, and "Allowed Clients" when it is not a list of
// ranges. The console mode only reads the store: what it is given on the command line is not saved.
TConsoleSettings LoadConsoleSettings(const TCommandLineOverrides& overrides, std::string& problem,
                                     const std::filesystem::path& database = DefaultSettingsDatabase());

// Runs the relay without a window until SIGINT or SIGTERM. Returns the
// process exit code: 0 after a clean stop, 1 when there is no server to
// connect to, listening fails or the TLS CA file cannot be used (message
// on err).
int RunConsoleMode(const TConsoleSettings& settings, std::FILE* out, std::FILE* err);

}  // namespace varnel
