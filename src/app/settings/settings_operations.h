#pragma once

// The four program operations on the store. Each opens the key, works and
// closes it again, also when it fails. A key that cannot be opened makes an
// operation do nothing; a read or write that fails raises TSettingsError,
// after the key is closed, and ends the operation at that value.

#include <filesystem>
#include <string>

#include "command_line.h"
#include "settings_key.h"
#include "settings_target.h"

namespace varnel {

// Once at start-up, after the command line is parsed. Returns the store's
// problem text when the database file is damaged or not ours (show it once),
// otherwise empty.
[[nodiscard]] std::string LoadSettings(TSettingsTarget& target,
                                       const TCommandLineOverrides& overrides,
                                       const std::filesystem::path& database =
                                           DefaultSettingsDatabase());

// After every option toggle: all eleven options, and the position when it is
// kept.
void SaveOptions(const TSettingsTarget& target,
                 const std::filesystem::path& database = DefaultSettingsDatabase());

// After Start has begun listening: the ports Start captured and the address
// list.
void SaveConnectionSettings(const TSettingsTarget& target, int remotePort, int localPort,
                            const std::filesystem::path& database = DefaultSettingsDatabase());

// When the window closes.
void SaveWindowState(const TSettingsTarget& target,
                     const std::filesystem::path& database = DefaultSettingsDatabase());

}  // namespace varnel
