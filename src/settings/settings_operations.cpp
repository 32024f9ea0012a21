#include "settings/settings_operations.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings_database.h"

namespace varnel {
namespace {

int ClampPort(int port) {
    return std::clamp(port, kMinPort, kMaxPort);
}

void LoadOption(TSettingsKey& key, TOptionSet& options, const TOptionInfo& info) {
    if (key.ValueExists(info.ValueName)) options[info.Option] = key.ReadBool(info.ValueName);
}

void LoadPort(TSettingsKey& key, bool skip, const char* name, int& port) {
    if (!skip && key.ValueExists(name)) port = ClampPort(key.ReadInteger(name));
}

// The index N of a value named "AddressN" as AddressValueName writes it
// (names compare without case), or -1.
std::int32_t AddressIndex(const std::string& name) {
    const std::string first = AddressValueName(0);
    const std::size_t prefix = first.size() - 1;
    if (name.size() <= prefix || name.size() > prefix + 10) return -1;
    for (std::size_t i = 0; i < prefix; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(first[i])))
            return -1;
    const std::string_view digits = std::string_view(name).substr(prefix);
    if (digits.size() > 1 && digits.front() == '0') return -1;
    std::int64_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    return index > INT32_MAX ? -1 : static_cast<std::int32_t>(index);
}

void LoadAddresses(TSettingsKey& key, TStoredSettings& settings) {
    if (!key.ValueExists(kAddressesSavedValue)) return;
    // The count bounds what is read: higher entries left from earlier
    // writes stay unread. Only the values that exist are looked at, so a
    // huge count costs what is stored, not what it claims.
    const std::int32_t count = key.ReadInteger(kAddressesSavedValue);
    std::vector<std::pair<std::int32_t, std::string>> stored;
    for (std::string& name : key.ValueNames()) {
        const std::int32_t index = AddressIndex(name);
        if (index >= 0 && index < count) stored.emplace_back(index, std::move(name));
    }
    std::sort(stored.begin(), stored.end());
    for (const auto& [index, name] : stored) settings.Addresses.push_back(key.ReadString(name));
    settings.AddressText = settings.Addresses.empty() ? TByteString() : settings.Addresses.front();
}

void LoadTls(TSettingsKey& key, TStoredSettings& settings) {
    if (key.ValueExists(kUseTlsValue)) settings.UseTls = key.ReadBool(kUseTlsValue);
    if (key.ValueExists(kTlsCaFileValue)) settings.TlsCaFile = key.ReadString(kTlsCaFileValue);
}

// A value that is not a fingerprint trusts nothing: it is left out.
void LoadTrustedCertificates(const std::filesystem::path& database, TStoredSettings& settings) {
    TSettingsDatabase store(database, false);
    if (store.State() != TStoreState::Open || !store.KeyExists(kTrustedCertificatesKeyPath)) return;
    for (const TRegistryValue& value : store.List(kTrustedCertificatesKeyPath)) {
        if (auto fingerprint = StoredFingerprint(value))
            settings.TrustedCertificates[value.Name] = std::move(*fingerprint);
    }
}

void LoadWindowPosition(TSettingsKey& key, TStoredSettings& settings) {
    LoadOption(key, settings.Options, OptionInfo(TOption::SaveWindowPos));
    if (!settings.Options[TOption::SaveWindowPos]) return;
    if (key.ValueExists(kMaximizedValue) && key.ReadBool(kMaximizedValue)) settings.Maximized = true;
    if (key.ValueExists(kTopValue)) settings.Top = key.ReadInteger(kTopValue);
    if (key.ValueExists(kLeftValue)) settings.Left = key.ReadInteger(kLeftValue);
}

void Load(TSettingsKey& key, TLoadSkips skip, TStoredSettings& settings) {
    for (const TOptionInfo& info : kOptionTable) {
        if (info.Option == TOption::SaveWindowPos) continue;  // read with the position below
        LoadOption(key, settings.Options, info);
        if (info.Option == TOption::Decode) {
            LoadPort(key, skip.RemotePort, kRemotePortValue, settings.RemotePort);
            LoadPort(key, skip.LocalPort, kLocalPortValue, settings.LocalPort);
        }
    }
    LoadAddresses(key, settings);
    LoadTls(key, settings);
    LoadWindowPosition(key, settings);
    if (key.ValueExists(kAllowedClientsValue)) settings.AllowedClients = key.ReadString(kAllowedClientsValue);
}

void SavePosition(TSettingsKey& key, const TStoredSettings& settings) {
    key.WriteInteger(kTopValue, settings.Top);
    key.WriteInteger(kLeftValue, settings.Left);
}

}  // namespace

TLoadedSettings LoadSettings(TLoadSkips skip, const std::filesystem::path& database) {
    TLoadedSettings loaded;
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) {
        loaded.StoreProblem = key.StoreProblem();
        return loaded;
    }
    try {
        Load(key, skip, loaded.Values);
    } catch (const TSettingsError& error) {
        loaded.ReadError = error.what();
    }
    key.CloseKey();
    if (loaded.ReadError.empty()) {
        try {
            LoadTrustedCertificates(database, loaded.Values);
        } catch (const TSettingsDatabaseError& error) {
            loaded.ReadError = error.what();
        }
    }
    return loaded;
}

void SaveOptions(const TStoredSettings& settings, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    // "Save Window Pos" is last in the table, so the position follows it.
    for (const TOptionInfo& info : kOptionTable) key.WriteBool(info.ValueName, settings.Options[info.Option]);
    if (settings.Options[TOption::SaveWindowPos]) SavePosition(key, settings);
    key.CloseKey();
}

void SaveConnectionSettings(const TStoredSettings& settings, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    key.WriteInteger(kRemotePortValue, settings.RemotePort);
    key.WriteInteger(kLocalPortValue, settings.LocalPort);
    key.WriteBool(kUseTlsValue, settings.UseTls);
    key.WriteString(kTlsCaFileValue, settings.TlsCaFile);
    const std::vector<TByteString>& addresses = settings.Addresses;
    if (!addresses.empty()) {
        for (std::size_t i = 0; i < addresses.size(); ++i)
            key.WriteString(AddressValueName(static_cast<int>(i)), addresses[i]);
        key.WriteInteger(kAddressesSavedValue, static_cast<std::int32_t>(addresses.size()));
    }
    key.CloseKey();
}

void SaveTrustedCertificate(const std::string& place, const std::string& fingerprint,
                            const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kTrustedCertificatesKeyPath, true))
        throw TSettingsError("Failed to set data for '" + place + "'");
    key.WriteString(place, fingerprint);
    key.CloseKey();
}

void SaveWindowState(const TStoredSettings& settings, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    key.WriteBool(kMaximizedValue, settings.Maximized);
    if (settings.Options[TOption::SaveWindowPos]) SavePosition(key, settings);
    key.CloseKey();
}

}  // namespace varnel
