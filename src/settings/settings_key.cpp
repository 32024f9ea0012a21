/*
 * Implements the registry-style key object on top of TSettingsDatabase. OpenKey opens a fresh
 * connection for each key, resolves a relative path against the key open now, and creates the key
 * when asked. The read and write methods then use that connection with the normalised path it
 * keeps. Statement failures in reads and writes become one of three TSettingsError messages
 * quoting the value name, so callers see the registry's wording rather than SQLite's. CloseKey
 * drops the connection, so nothing outlives an open key.
 */
#include "settings/settings_key.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "settings/settings_database.h"

namespace varnel {
namespace {

std::string Quoted(const char* message, const std::string& name) {
    return std::string(message) + " '" + name + "'";
}

TSettingsError InvalidType(const std::string& name) {
    return TSettingsError(Quoted("Invalid data type for", name));
}
TSettingsError GetFailed(const std::string& name) {
    return TSettingsError(Quoted("Failed to get data for", name));
}
TSettingsError SetFailed(const std::string& name) {
    return TSettingsError(Quoted("Failed to set data for", name));
}

// HOME is used first unless it is empty, then the passwd entry; with neither, the empty path makes
// DefaultSettingsDatabase return a relative ".config/Varnel/settings.sqlite".
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path DefaultSettingsDatabase() {
    std::filesystem::path config;
    // The base directory specification ignores a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
        xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        config = xdg;
    else
        config = HomeFolder() / ".config";
    return config / "Varnel" / "settings.sqlite";
}

TSettingsKey::TSettingsKey(std::filesystem::path database) : FFile(std::move(database)) {}

TSettingsKey::~TSettingsKey() = default;

bool TSettingsKey::OpenKey(const std::string& path, bool canCreate) {
    // A path without a leading backslash is relative to the key open now.
    const std::string target = (FDatabase && !path.starts_with('\\')) ? FKeyPath + "\\" + path : path;
    // Must come after target is built, because it clears FKeyPath. With "Software\Hollimer\Varnel"
    // open, OpenKey("Fill Servers", ...) gives "Software\Hollimer\Varnel\Fill Servers".
    CloseKey();
    FProblem.clear();
    FUnavailable = false;
    try {
        auto database = std::make_unique<TSettingsDatabase>(FFile, canCreate);
        // Missing sets neither FProblem nor FUnavailable, so the caller sees a plain absent key
        // rather than a store fault.
        if (database->State() == TStoreState::Damaged) FProblem = database->Problem();
        FUnavailable = database->State() == TStoreState::Unavailable;
        if (database->State() != TStoreState::Open) return false;
        if (!database->KeyExists(target)) {
            if (!canCreate) return false;
            database->CreateKey(target);
        }
        // Kept only on success; on every false return the local unique_ptr is destroyed and its
        // connection closed.
        FDatabase = std::move(database);
        FKeyPath = NormalizeKeyPath(target);
        return true;
    } catch (const std::exception&) {
        // Locked past the busy time-out, read-only, out of space: the key
        // cannot be opened, which the callers treat as "do nothing".
        FUnavailable = true;
        return false;
    }
}

void TSettingsKey::CloseKey() {
    FDatabase.reset();
    FKeyPath.clear();
}

bool TSettingsKey::ValueExists(const std::string& name) {
    if (!FDatabase) return false;
    try {
        return FDatabase->Find(FKeyPath, name).has_value();
    } catch (const TSettingsDatabaseError&) {
        // Answering "absent" would let defaults replace what is stored at the
        // next save; a read that could not happen is a failed read.
        throw GetFailed(name);
    }
}

TRegistryValue TSettingsKey::Lookup(const std::string& name) {
    if (!FDatabase) throw GetFailed(name);
    std::optional<TRegistryValue> value;
    try {
        value = FDatabase->Find(FKeyPath, name);
    } catch (const TSettingsDatabaseError&) {
        throw GetFailed(name);
    }
    // An absent value is a failed read, the same as a failed statement.
    if (!value) throw GetFailed(name);
    return std::move(*value);
}

std::int32_t TSettingsKey::ReadInteger(const std::string& name) {
    const TRegistryValue value = Lookup(name);
    // The registry reads into a 4-byte buffer: longer data fails before the
    // type is even looked at.
    if (value.Data.size() > 4) throw GetFailed(name);
    if (value.Type != REG_DWORD) throw InvalidType(name);
    return static_cast<std::int32_t>(DwordBits(value.Data));
}

bool TSettingsKey::ReadBool(const std::string& name) {
    return ReadInteger(name) != 0;
}

TByteString TSettingsKey::ReadString(const std::string& name) {
    TRegistryValue value = Lookup(name);
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) throw InvalidType(name);
    // Cuts the data at its first zero byte, so "abc\0" and "abc\0xyz" both read as "abc".
    if (const auto zero = value.Data.find('\0'); zero != TByteString::npos) value.Data.resize(zero);
    return std::move(value.Data);
}

std::vector<std::string> TSettingsKey::ValueNames() {
    // There is no value name here, so the error quotes the key path instead.
    if (!FDatabase) throw GetFailed(FKeyPath);
    try {
        return FDatabase->Names(FKeyPath);
    } catch (const TSettingsDatabaseError&) {
        throw GetFailed(FKeyPath);
    }
}

std::size_t TSettingsKey::DataSize(const std::string& name) {
    if (!FDatabase) throw GetFailed(name);
    std::optional<std::size_t> size;
    try {
        size = FDatabase->DataSize(FKeyPath, name);
    } catch (const TSettingsDatabaseError&) {
        throw GetFailed(name);
    }
    // An absent value is reported as a failure, not as size zero.
    if (!size) throw GetFailed(name);
    return *size;
}

void TSettingsKey::WriteInteger(const std::string& name, std::int32_t value) {
    Store(TRegistryValue{name, REG_DWORD, DwordData(value)});
}

void TSettingsKey::WriteBool(const std::string& name, bool value) {
    // Stored as a REG_DWORD of 1 or 0; ReadBool counts any nonzero value as true.
    WriteInteger(name, value ? 1 : 0);
}

void TSettingsKey::WriteString(const std::string& name, const TByteString& value) {
    Store(TRegistryValue{name, REG_SZ, StringData(value)});
}

// Shared by every Write method: no open key, or a failed Put, gives "Failed to set data" for the
// value's name.
void TSettingsKey::Store(const TRegistryValue& value) {
    if (!FDatabase) throw SetFailed(value.Name);
    try {
        FDatabase->Put(FKeyPath, value);
    } catch (const TSettingsDatabaseError&) {
        throw SetFailed(value.Name);
    }
}

}  // namespace varnel
