#pragma once

// The settings store's key object, after the registry's: typed values under
// a key path, kept in one SQLite database per user.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/byte_string.h"
#include "settings/registry_value.h"

namespace varnel {

inline constexpr const char* kVarnelKeyPath = "\\Software\\Hollimer\\Varnel";

// "Invalid data type for '%s'", "Failed to get data for '%s'",
// "Failed to set data for '%s'".
class TSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/Varnel/settings.sqlite, or ~/.config/Varnel/settings.sqlite.
std::filesystem::path DefaultSettingsDatabase();

class TSettingsDatabase;

// One open key of the store, as the registry's key object: open, read and
// write typed values, close. Nothing is cached between opens.
class TSettingsKey {
public:
    explicit TSettingsKey(std::filesystem::path database = DefaultSettingsDatabase());
    ~TSettingsKey();  // closes
    TSettingsKey(const TSettingsKey&) = delete;
    TSettingsKey& operator=(const TSettingsKey&) = delete;

    // Never throws. With canCreate the key is created when missing.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey();

    bool ValueExists(const std::string& name);
    std::int32_t ReadInteger(const std::string& name);
    bool ReadBool(const std::string& name);
    TByteString ReadString(const std::string& name);
    // The names of every value under the key, in one query.
    std::vector<std::string> ValueNames();
    // A value's data size in bytes, read without its data.
    std::size_t DataSize(const std::string& name);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteString(const std::string& name, const TByteString& value);

    // Set when the last OpenKey failed because the database file is damaged
    // or is not ours: one sentence naming the file, for one error box. Empty
    // when the key simply is not there or the file cannot be opened at all.
    const std::string& StoreProblem() const { return FProblem; }
    // Set when the last OpenKey failed because the file cannot be opened at
    // all (a folder in its place, no rights, locked).
    bool StoreUnavailable() const { return FUnavailable; }

private:
    TRegistryValue Lookup(const std::string& name);
    void Store(const TRegistryValue& value);

    std::filesystem::path FFile;
    std::unique_ptr<TSettingsDatabase> FDatabase;  // only while a key is open
    std::string FKeyPath;
    std::string FProblem;
    bool FUnavailable = false;
};

}  // namespace varnel
