/*
 * Builds the start-up settings in two steps: LoadStartupSettings loads the store, skipping values
 * the command line will replace, and then ApplyOverrides writes the overrides on top, so an
 * override always wins.
 */
#include "app/cmdline/startup_settings.h"

#include <algorithm>

namespace varnel {
namespace {

void ApplyOverrides(const TCommandLineOverrides& overrides, TStoredSettings& settings) {
    // An out-of-range port is clamped, not refused: 70000 becomes 65535.
    if (overrides.RemotePort) settings.RemotePort = std::clamp(*overrides.RemotePort, kMinPort, kMaxPort);
    if (overrides.LocalPort) settings.LocalPort = std::clamp(*overrides.LocalPort, kMinPort, kMaxPort);
    // The address list stays as stored; only the field's text changes.
    if (overrides.Address) settings.AddressText = *overrides.Address;
    if (overrides.Tls) settings.UseTls = *overrides.Tls;
    // The news server's TLS port, unless the user named another.
    if (overrides.Tls == true && !overrides.RemotePort) settings.RemotePort = kDefaultTlsPort;
    if (overrides.CaFile) settings.TlsCaFile = *overrides.CaFile;
    if (overrides.Mime) settings.Options[TOption::AttachmentsAsMime] = *overrides.Mime;
}

}  // namespace

TLoadedSettings LoadStartupSettings(const TCommandLineOverrides& overrides,
                                    const std::filesystem::path& database) {
    TLoadSkips skip;
    // This is skipped whenever ApplyOverrides will write the port, including /tls alone.
    skip.RemotePort = overrides.RemotePort || overrides.Tls == true;
    skip.LocalPort = overrides.LocalPort.has_value();
    skip.UseTls = overrides.Tls.has_value();
    skip.TlsCaFile = overrides.CaFile.has_value();
    TLoadedSettings loaded = LoadSettings(skip, database);
    ApplyOverrides(overrides, loaded.Values);
    return loaded;
}

}  // namespace varnel
