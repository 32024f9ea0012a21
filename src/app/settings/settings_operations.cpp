/*
 * Loads and saves the stored window state through TSettingsKey. Each operation opens
 * kVarnelKeyPath, reads values into a TSettingsTarget or writes them from it, and closes the key.
 * LoadSettings reads the first five stored options, then the ports (a command-line port wins),
 * then the remaining options and the address list, applies a command-line address, and finally
 * reads the position only when SaveWindowPos is on. Saving is split three ways: options,
 * connection values and window state.
 */
#include "settings_operations.h"

#include <algorithm>

#include "settings_values.h"

namespace varnel {
namespace {

// Pulls any value into kMinPort..kMaxPort, e.g. a stored 0 up to kMinPort.
int ClampPort(int port) {
    return std::clamp(port, kMinPort, kMaxPort);
}

void LoadOption(TSettingsKey& key, TSettingsTarget& target, TOption option) {
    // An absent value leaves the target's current state, which is the default on a fresh target.
    if (key.ValueExists(OptionValueName(option)))
        target.SetOption(option, key.ReadBool(OptionValueName(option)));
}

// An override counts when it is 0 or more; otherwise the stored value, if any.
void LoadPort(TSettingsKey& key, int commandLinePort, const char* name,
              void (TSettingsTarget::*set)(int), TSettingsTarget& target) {
    // Example: an override of -1 falls back to the store; an override of 0 is used and clamped up
    // to kMinPort.
    if (commandLinePort >= 0)
        (target.*set)(ClampPort(commandLinePort));
    else if (key.ValueExists(name))
        (target.*set)(ClampPort(key.ReadInteger(name)));
}

void LoadAddresses(TSettingsKey& key, TSettingsTarget& target) {
    if (!key.ValueExists(kAddressesSavedValue))
        return;
    // The count bounds what is read: higher entries left from earlier
    // writes stay unread.
    const std::int32_t count = key.ReadInteger(kAddressesSavedValue);
    // A count of 0 or below reads nothing; a missing entry is skipped, so the list may be shorter
    // than the count.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = AddressValueName(i);
        if (key.ValueExists(name))
            target.AppendServerAddress(key.ReadString(name));
    }
    const std::vector<TByteString> list = target.ServerAddressList();
    // The shown text becomes the first entry, the most recent one, or stays empty when there is no
    // list.
    target.SetServerAddressText(list.empty() ? TByteString() : list.front());
}

void LoadWindowPosition(TSettingsKey& key, TSettingsTarget& target) {
    const char* saveName = OptionValueName(TOption::SaveWindowPos);
    if (key.ValueExists(saveName))
        target.SetOption(TOption::SaveWindowPos, key.ReadBool(saveName));
    // With the option off, the maximized state and top/left stay as the target has them.
    if (!target.Option(TOption::SaveWindowPos))
        return;
    if (key.ValueExists(kMaximizedValue) && key.ReadBool(kMaximizedValue))
        target.MaximizeWindow();
    if (key.ValueExists(kTopValue))
        target.SetWindowTop(key.ReadInteger(kTopValue));
    if (key.ValueExists(kLeftValue))
        target.SetWindowLeft(key.ReadInteger(kLeftValue));
}

void SavePosition(TSettingsKey& key, const TSettingsTarget& target) {
    // Maximized is not written here; SaveWindowState writes it.
    key.WriteInteger(kTopValue, target.WindowTop());
    key.WriteInteger(kLeftValue, target.WindowLeft());
}

}  // namespace

std::string LoadSettings(TSettingsTarget& target, const TCommandLineOverrides& overrides,
                         const std::filesystem::path& database) {
    TSettingsKey key(database);
    // A key that cannot be opened returns the store's problem text and loads nothing.
    if (!key.OpenKey(kVarnelKeyPath, true))
        return key.StoreProblem();
    // Reads the first five stored options, then the two ports, then the rest of kStoredOptions.
    const auto firstGroupEnd = kStoredOptions.begin() + 5;
    for (auto option = kStoredOptions.begin(); option != firstGroupEnd; ++option)
        LoadOption(key, target, *option);
    LoadPort(key, overrides.CmdLineRemotePort, kRemotePortValue,
             &TSettingsTarget::SetRemotePortField, target);
    LoadPort(key, overrides.CmdLineLocalPort, kLocalPortValue,
             &TSettingsTarget::SetLocalPortField, target);
    for (auto option = firstGroupEnd; option != kStoredOptions.end(); ++option)
        LoadOption(key, target, *option);
    LoadAddresses(key, target);
    // A command-line address replaces only the shown text; the list stays as stored.
    if (!overrides.CmdLineAddress.empty())
        target.SetServerAddressText(overrides.CmdLineAddress);
    LoadWindowPosition(key, target);
    key.CloseKey();
    return {};
}

void SaveOptions(const TSettingsTarget& target, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true))
        return;
    for (TOption option : kStoredOptions)
        key.WriteBool(OptionValueName(option), target.Option(option));
    // With the option off, top and left are not written, so earlier stored values stay.
    const bool savePosition = target.Option(TOption::SaveWindowPos);
    key.WriteBool(OptionValueName(TOption::SaveWindowPos), savePosition);
    if (savePosition)
        SavePosition(key, target);
    key.CloseKey();
}

void SaveConnectionSettings(const TSettingsTarget& target, int remotePort, int localPort,
                            const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true))
        return;
    // The ports come from the caller, not from the target's port fields.
    key.WriteInteger(kRemotePortValue, remotePort);
    key.WriteInteger(kLocalPortValue, localPort);
    const std::vector<TByteString> addresses = target.ServerAddressList();
    // With no addresses, the stored list and count are left untouched. Entries past a new, smaller
    // count stay in the store, but LoadAddresses never reads them.
    if (!addresses.empty()) {
        for (std::size_t i = 0; i < addresses.size(); ++i)
            key.WriteString(AddressValueName(static_cast<int>(i)), addresses[i]);
        key.WriteInteger(kAddressesSavedValue, static_cast<std::int32_t>(addresses.size()));
    }
    key.CloseKey();
}

void SaveWindowState(const TSettingsTarget& target, const std::filesystem::path& database) {
    TSettingsKey key(database);
    if (!key.OpenKey(kVarnelKeyPath, true))
        return;
    // Maximized is written every time; the position only when it is kept.
    key.WriteBool(kMaximizedValue, target.WindowMaximized());
    if (target.Option(TOption::SaveWindowPos))
        SavePosition(key, target);
    key.CloseKey();
}

}  // namespace varnel
