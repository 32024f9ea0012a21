/*
 * Reads and writes the date text of the last message-of-the-day page, in the settings database
 * chosen at construction.
 */
#include "services/settings_last_motd.h"

#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel {

SettingsLastMOTD::SettingsLastMOTD() : m_database(DefaultSettingsDatabase()) {}

SettingsLastMOTD::SettingsLastMOTD(std::filesystem::path database) : m_database(std::move(database)) {}

bool SettingsLastMOTD::needsFetch(const TByteString& today) {
    TSettingsKey key(m_database);
    // The key is opened without creating it, so a store lacking the program key never asks for a
    // fetch, while a key without the value always does.
    if (!key.OpenKey(kVarnelKeyPath, false)) return false;
    // TSettingsKey closes itself when it goes, also when a read throws.
    if (!key.ValueExists(kLastMotdValue)) return true;
    return key.ReadString(kLastMotdValue) != today;
}

void SettingsLastMOTD::saveLastMotd(const TByteString& date) {
    TSettingsKey key(m_database);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    key.WriteString(kLastMotdValue, date);
}

}  // namespace varnel
