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

constexpr const char* kNumber = "a number";
constexpr const char* kText = "text";
constexpr const char* kDefaultUsed = "its default is used";
constexpr const char* kLeftOut = "left out";
// Without it a start could trust other certificates than the user chose.
constexpr const char* kNoRelay = "nothing is relayed until it is mended (varnel /settings)";
// Without it a start could reach the server in plain text.
constexpr const char* kTlsUnknown = "nothing is relayed until TLS is turned on or off";
// A store full of bad values says so in a few lines, not one per value.
constexpr std::size_t kSkippedLimit = 20;

// The load's reads: a value that cannot be read keeps its default, is named
// in the load's Skipped lines, and the load goes on with the next.
class TLoad {
public:
    TLoad(TSettingsKey& key, TLoadedSettings& loaded) : FKey(key), FLoaded(loaded) {}
    TLoad(const TLoad&) = delete;
    TLoad& operator=(const TLoad&) = delete;

    TSettingsKey& Key() { return FKey; }

    // read runs when the value exists; false when it could not be read.
    template <typename Read>
    bool Value(const std::string& name, const char* expected, Read read, const char* outcome = kDefaultUsed) {
        try {
            if (FKey.ValueExists(name)) read();
            return true;
        } catch (const TSettingsError&) {
            // What stops the relaying is always said, however much came before.
            Skip(name + ": expected " + expected + "; " + outcome,
                 outcome == kNoRelay || outcome == kTlsUnknown);
            return false;
        }
    }
    bool Integer(const std::string& name, int& field, const char* outcome = kDefaultUsed) {
        return Value(
            name, kNumber, [&] { field = FKey.ReadInteger(name); }, outcome);
    }
    bool Bool(const std::string& name, bool& field, const char* outcome = kDefaultUsed) {
        return Value(
            name, kNumber, [&] { field = FKey.ReadBool(name); }, outcome);
    }

    void Skip(std::string line, bool always = false) {
        if (always || FLoaded.Skipped.size() < kSkippedLimit)
            FLoaded.Skipped.push_back(std::move(line));
        else
            ++FMore;
    }
    // After the last read: how many lines the limit left out.
    void Finish() {
        if (FMore > 0)
            FLoaded.Skipped.push_back("... and " + std::to_string(FMore) +
                                      " more values that cannot be read");
    }

private:
    TSettingsKey& FKey;
    TLoadedSettings& FLoaded;
    std::size_t FMore = 0;
};

void LoadPort(TLoad& load, bool skip, const char* name, int& port) {
    if (!skip && load.Integer(name, port)) port = ClampPort(port);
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

// One address entry. One longer than any host name is refused, and its data
// is not even read when it could not hold a shorter one.
void LoadAddress(TLoad& load, const std::string& name, std::vector<TByteString>& addresses) {
    TSettingsKey& key = load.Key();
    load.Value(
        name, kText,
        [&] {
            // The stored data ends in its zero byte.
            const bool fits = key.DataSize(name) <= kMaxAddressLength + 1;
            TByteString address = fits ? key.ReadString(name) : TByteString();
            if (!fits || address.size() > kMaxAddressLength) {
                load.Skip(name + ": longer than " + std::to_string(kMaxAddressLength) + " bytes; " +
                          kLeftOut);
                return;
            }
            addresses.push_back(std::move(address));
        },
        kLeftOut);
}

void LoadAddresses(TLoad& load, TStoredSettings& settings) {
    TSettingsKey& key = load.Key();
    std::int32_t count = -1;
    if (!load.Value(kAddressesSavedValue, kNumber, [&] { count = key.ReadInteger(kAddressesSavedValue); }))
        return;
    if (count < 0) return;  // absent, or nothing to read
    // The count bounds what is read: higher entries left from earlier
    // writes stay unread. Only the values that exist are looked at, so a
    // huge count costs what is stored, not what it claims.
    std::vector<std::string> names;
    try {
        names = key.ValueNames();
    } catch (const TSettingsError&) {
        load.Skip("Address list: cannot be read; left empty");
        return;
    }
    std::vector<std::pair<std::int32_t, std::string>> stored;
    for (std::string& name : names) {
        const std::int32_t index = AddressIndex(name);
        if (index >= 0 && index < count) stored.emplace_back(index, std::move(name));
    }
    std::sort(stored.begin(), stored.end());
    for (const auto& entry : stored) LoadAddress(load, entry.second, settings.Addresses);
    settings.AddressText = settings.Addresses.empty() ? TByteString() : settings.Addresses.front();
}

void LoadTls(TLoad& load, TLoadSkips skip, TLoadedSettings& loaded) {
    TStoredSettings& settings = loaded.Values;
    if (!skip.UseTls && !load.Bool(kUseTlsValue, settings.UseTls, kTlsUnknown)) loaded.TlsUnknown = true;
    if (!skip.TlsCaFile &&
        !load.Value(
            kTlsCaFileValue, kText, [&] { settings.TlsCaFile = load.Key().ReadString(kTlsCaFileValue); },
            kNoRelay))
        loaded.RelayBlocked = true;
}

// A value that is not a fingerprint trusts nothing: it is left out.
void LoadTrustedCertificates(const std::filesystem::path& database, TLoadedSettings& loaded) {
    try {
        TSettingsDatabase store(database, false);
        if (store.State() != TStoreState::Open || !store.KeyExists(kTrustedCertificatesKeyPath)) return;
        for (const TRegistryValue& value : store.List(kTrustedCertificatesKeyPath)) {
            if (auto fingerprint = StoredFingerprint(value))
                loaded.Values.TrustedCertificates[value.Name] = std::move(*fingerprint);
        }
    } catch (const TSettingsDatabaseError&) {
        loaded.Skipped.push_back("Trusted Certificates: cannot be read; none is trusted");
    }
}

// One fill server's values, each read as the main key's are; a value that
// cannot be read keeps its default and is named with the server's place.
// Without a usable address the server is left out.
void LoadFillServer(TSettingsKey& key, int place, TLoadedSettings& loaded) {
    const std::string where = "Fill Servers\\" + std::to_string(place) + ": ";
    TFillServer server;
    bool usable = true;
    // leftOut: a value the server cannot be used without.
    const auto read = [&](const char* name, const char* expected, auto get, bool leftOut = false) {
        try {
            if (key.ValueExists(name)) get();
        } catch (const TSettingsError&) {
            loaded.Skipped.push_back(where + name + ": expected " + expected + "; " +
                                     (leftOut ? "the server is left out" : kDefaultUsed));
            if (leftOut) usable = false;
        }
    };
    read(
        kFillAddressValue, kText,
        [&] {
            if (key.DataSize(kFillAddressValue) <= kMaxAddressLength + 1)
                server.Address = key.ReadString(kFillAddressValue);
        },
        true);
    if (!usable) return;
    if (server.Address.empty()) {
        loaded.Skipped.push_back(where + kFillAddressValue + ": empty or longer than " +
                                 std::to_string(kMaxAddressLength) + " bytes; the server is left out");
        return;
    }
    read(kUseTlsValue, kNumber, [&] {
        server.UseTls = key.ReadBool(kUseTlsValue);
        server.Port = server.UseTls ? kDefaultTlsPort : kDefaultPort;
    });
    read(kFillPortValue, kNumber, [&] { server.Port = ClampPort(key.ReadInteger(kFillPortValue)); });
    // Without it the server could be trusted on other certificates than the user chose.
    read(
        kTlsCaFileValue, kText, [&] { server.TlsCaFile = key.ReadString(kTlsCaFileValue); }, true);
    read(kFillUserValue, kText, [&] { server.User = key.ReadString(kFillUserValue); });
    read(kFillPasswordValue, kText, [&] { server.Password = key.ReadString(kFillPasswordValue); });
    read(kFillConnectionsValue, kNumber, [&] {
        server.Connections = std::clamp(key.ReadInteger(kFillConnectionsValue), 1, kMaxFillConnections);
    });
    read(kFillEnabledValue, kNumber, [&] { server.Enabled = key.ReadBool(kFillEnabledValue); });
    if (!usable) return;
    loaded.Values.FillServers.push_back(std::move(server));
}

// Places 1, 2, ... up to the first that is not there.
void LoadFillServers(const std::filesystem::path& database, TLoadedSettings& loaded) {
    TSettingsKey key(database);
    for (int place = 1; place <= kMaxFillServers; ++place) {
        if (!key.OpenKey(FillServerKeyPath(place), false)) break;
        LoadFillServer(key, place, loaded);
    }
    key.CloseKey();
}

void LoadWindowPosition(TLoad& load, TStoredSettings& settings) {
    const TOptionInfo& info = OptionInfo(TOption::SaveWindowPos);
    load.Bool(info.ValueName, settings.Options[TOption::SaveWindowPos]);
    if (!settings.Options[TOption::SaveWindowPos]) return;
    load.Bool(kMaximizedValue, settings.Maximized);
    load.Integer(kTopValue, settings.Top);
    load.Integer(kLeftValue, settings.Left);
    load.Value(kWidthValue, kNumber, [&] { settings.Width = load.Key().ReadInteger(kWidthValue); });
    load.Value(kHeightValue, kNumber, [&] { settings.Height = load.Key().ReadInteger(kHeightValue); });
}

void Load(TLoad& load, TLoadSkips skip, TLoadedSettings& loaded) {
    TStoredSettings& settings = loaded.Values;
    for (const TOptionInfo& info : kOptionTable) {
        if (info.Option == TOption::SaveWindowPos) continue;  // read with the position below
        load.Bool(info.ValueName, settings.Options[info.Option]);
        if (info.Option == TOption::Decode) {
            LoadPort(load, skip.RemotePort, kRemotePortValue, settings.RemotePort);
            LoadPort(load, skip.LocalPort, kLocalPortValue, settings.LocalPort);
        }
    }
    if (load.Integer(kIdleMinutesValue, settings.IdleMinutes))
        settings.IdleMinutes = std::clamp(settings.IdleMinutes, kMinIdleMinutes, kMaxIdleMinutes);
    LoadAddresses(load, settings);
    LoadTls(load, skip, loaded);
    LoadWindowPosition(load, settings);
    load.Value(kAllowedClientsValue, kText,
               [&] { settings.AllowedClients = load.Key().ReadString(kAllowedClientsValue); });
}

void SavePosition(TSettingsKey& key, const TStoredSettings& settings) {
    key.WriteInteger(kTopValue, settings.Top);
    key.WriteInteger(kLeftValue, settings.Left);
    if (settings.Width) key.WriteInteger(kWidthValue, *settings.Width);
    if (settings.Height) key.WriteInteger(kHeightValue, *settings.Height);
}

}  // namespace

TLoadedSettings LoadSettings(TLoadSkips skip, const std::filesystem::path& database) {
    TLoadedSettings loaded;
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) {
        loaded.StoreProblem = key.StoreProblem();
        if (key.StoreUnavailable()) loaded.StoreUnavailable = UnavailableStoreMessage(database);
        // The defaults stand for every value but this one: TLS off by default
        // would relay in plain text what the user may have stored as TLS.
        if (!skip.UseTls && (!loaded.StoreProblem.empty() || !loaded.StoreUnavailable.empty())) {
            loaded.TlsUnknown = true;
            loaded.Skipped.push_back(std::string(kUseTlsValue) + ": the settings cannot be read; " +
                                     kTlsUnknown);
        }
        return loaded;
    }
    TLoad load(key, loaded);
    Load(load, skip, loaded);
    load.Finish();
    key.CloseKey();
    LoadTrustedCertificates(database, loaded);
    LoadFillServers(database, loaded);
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

void SaveFillServers(const std::vector<TFillServer>& servers, const std::filesystem::path& database) {
    TSettingsDatabase store(database, true);
    const std::string failed = std::string("Failed to set data for '") + kFillServersKeyPath + "'";
    if (store.State() != TStoreState::Open) throw TSettingsError(failed);
    try {
        TSettingsDatabase::TWriteTransaction transaction(store);
        store.RemoveKey(kFillServersKeyPath);
        store.CreateKey(kFillServersKeyPath);
        int place = 0;
        for (const TFillServer& server : servers) {
            const std::string path = FillServerKeyPath(++place);
            store.CreateKey(path);
            const auto text = [&](const char* name, const TByteString& value) {
                store.Put(path, {name, REG_SZ, StringData(value)});
            };
            const auto number = [&](const char* name, int value) {
                store.Put(path, {name, REG_DWORD, DwordData(value)});
            };
            text(kFillAddressValue, server.Address);
            number(kFillPortValue, server.Port);
            number(kUseTlsValue, server.UseTls ? 1 : 0);
            text(kTlsCaFileValue, server.TlsCaFile);
            text(kFillUserValue, server.User);
            text(kFillPasswordValue, server.Password);
            number(kFillConnectionsValue, server.Connections);
            number(kFillEnabledValue, server.Enabled ? 1 : 0);
        }
        transaction.Commit();
    } catch (const TSettingsDatabaseError&) {
        throw TSettingsError(failed);
    }
}

void SaveWindowState(const TStoredSettings& settings, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true)) return;
    key.WriteBool(kMaximizedValue, settings.Maximized);
    if (settings.Options[TOption::SaveWindowPos]) SavePosition(key, settings);
    key.CloseKey();
}

}  // namespace varnel
