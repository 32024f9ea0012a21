#include "services/settings_last_motd.h"

#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel {

TSettingsLastMOTD::TSettingsLastMOTD() : FDatabase(DefaultSettingsDatabase()) {}

TSettingsLastMOTD::TSettingsLastMOTD(std::filesystem::path database) : FDatabase(std::move(database)) {}

bool TSettingsLastMOTD::NeedsFetch(const TByteString& today) {
    TSettingsKey key(FDatabase);
    if (!key.OpenKey(kVarnelKeyPath, false)) return false;
    // TSettingsKey closes itself when it goes, also when a read throws.
    if (!key.ValueExists(kLastMotdValue)) return true;
    return key.ReadString(kLastMotdValue) != today;
}

void TSettingsLastMOTD::SaveLastMOTD(const TByteString& date) {
    TSettingsKey key(FDatabase);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    key.WriteString(kLastMotdValue, date);
}

}  // namespace varnel
