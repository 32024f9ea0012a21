#include "app/cmdline/startup_settings.h"

#include <algorithm>

namespace varnel {
namespace {

void ApplyOverrides(const TCommandLineOverrides& overrides, TStoredSettings& settings) {
    if (overrides.CmdLineRemotePort >= 0)
        settings.RemotePort = std::clamp(overrides.CmdLineRemotePort, kMinPort, kMaxPort);
    if (overrides.CmdLineLocalPort >= 0)
        settings.LocalPort = std::clamp(overrides.CmdLineLocalPort, kMinPort, kMaxPort);
    // The address list stays as stored; only the field's text changes.
    if (!overrides.CmdLineAddress.empty()) settings.AddressText = overrides.CmdLineAddress;
    if (overrides.CmdLineTls >= 0) settings.UseTls = overrides.CmdLineTls == 1;
    // The news server's TLS port, unless the user named another.
    if (overrides.CmdLineTls == 1 && overrides.CmdLineRemotePort < 0) settings.RemotePort = kDefaultTlsPort;
    if (overrides.CmdLineCaFileGiven) settings.TlsCaFile = overrides.CmdLineCaFile;
    if (overrides.CmdLineMime >= 0) settings.Options[TOption::AttachmentsAsMime] = overrides.CmdLineMime == 1;
}

}  // namespace

TLoadedSettings LoadStartupSettings(const TCommandLineOverrides& overrides,
                                    const std::filesystem::path& database) {
    TLoadSkips skip;
    skip.RemotePort = overrides.CmdLineRemotePort >= 0 || overrides.CmdLineTls == 1;
    skip.LocalPort = overrides.CmdLineLocalPort >= 0;
    skip.UseTls = overrides.CmdLineTls >= 0;
    skip.TlsCaFile = overrides.CmdLineCaFileGiven;
    TLoadedSettings loaded = LoadSettings(skip, database);
    ApplyOverrides(overrides, loaded.Values);
    return loaded;
}

}  // namespace varnel
