#pragma once

// "Last MOTD" in the user's settings store, under the program's key. Each
// call opens the key, works and closes it; nothing is cached.

#include <filesystem>

#include "services/last_motd_store.h"

namespace varnel {

class TSettingsLastMOTD final : public TLastMOTDStore {
public:
    TSettingsLastMOTD();  // the user's default settings database
    explicit TSettingsLastMOTD(std::filesystem::path database);

    bool NeedsFetch(const TByteString& today) override;
    void SaveLastMOTD(const TByteString& date) override;

private:
    std::filesystem::path FDatabase;
};

}  // namespace varnel
