#pragma once

// "Last MOTD" in the user's settings store, under the program's key. Each
// call opens the key, works and closes it; nothing is cached.

#include <filesystem>

#include "services/last_motd_store.h"

namespace varnel {

class SettingsLastMOTD final : public LastMOTDStore {
public:
    SettingsLastMOTD();  // the user's default settings database
    explicit SettingsLastMOTD(std::filesystem::path database);

    bool needsFetch(const TByteString& today) override;
    void saveLastMotd(const TByteString& date) override;

private:
    std::filesystem::path m_database;
};

}  // namespace varnel
