#pragma once

// The settings a start-up begins with, for the window and the console mode
// alike: the stored values with the command line's overrides on top. A port,
// "/tls" or "/cafile:" given on the command line is not read from the store,
// so a bad stored one cannot matter.

#include <filesystem>

#include "app/cmdline/command_line.h"
#include "settings/settings_operations.h"

namespace varnel {

// Overrides that are present replace the loaded values; a port is clamped to 1..65535 as a stored one
// is.
[[nodiscard]] TLoadedSettings LoadStartupSettings(
    const TCommandLineOverrides& overrides,
    const std::filesystem::path& database = DefaultSettingsDatabase());

}  // namespace varnel
