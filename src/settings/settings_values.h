#pragma once

// The window's stored state: the names it is stored under, the design
// defaults that stand when a value is absent, and the options as one
// table that the load, the saves, the menus and the window all read.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_string.h"
#include "settings/registry_value.h"

namespace varnel {

inline constexpr const char* kRemotePortValue = "Remote Port";
inline constexpr const char* kLocalPortValue = "Varnel Port";
inline constexpr const char* kAddressesSavedValue = "Addresses Saved";
inline constexpr const char* kMaximizedValue = "Maximized";
inline constexpr const char* kTopValue = "Top";
inline constexpr const char* kLeftValue = "Left";
// The window's size, in the same pixels as "Top" and "Left", kept with them.
inline constexpr const char* kWidthValue = "Width";
inline constexpr const char* kHeightValue = "Height";
inline constexpr const char* kLastMotdValue = "Last MOTD";
// Set by hand (the settings listing), never written by Varnel.
inline constexpr const char* kAllowedClientsValue = "Allowed Clients";
// Set by hand too: a connection with no byte either way for this many
// minutes is closed.
inline constexpr const char* kIdleMinutesValue = "Idle Minutes";
inline constexpr int kDefaultIdleMinutes = 30;
inline constexpr int kMinIdleMinutes = 1;
inline constexpr int kMaxIdleMinutes = 24 * 60;

inline constexpr int kDefaultPort = 119;  // the news server's
// Newsreaders reach Varnel here unless told otherwise: a port a normal user
// may listen on, where 119 would need administrator rights.
inline constexpr int kDefaultLocalPort = 1119;
inline constexpr const char* kUseTlsValue = "Use TLS";
inline constexpr const char* kTlsCaFileValue = "TLS CA File";
// One value per server, named "host:port", data the certificate's
// fingerprint: certificates the user trusts although they failed verification.
inline constexpr const char* kTrustedCertificatesKeyPath =
    "\\Software\\Hollimer\\Varnel\\Trusted Certificates";

// The backup servers an article missing on the news server is fetched
// from: one subkey per server, named by its place in the order, from 1.
inline constexpr const char* kFillServersKeyPath = "\\Software\\Hollimer\\Varnel\\Fill Servers";
inline constexpr const char* kFillAddressValue = "Address";
inline constexpr const char* kFillPortValue = "Port";
inline constexpr const char* kFillConnectionsValue = "Connections";
inline constexpr const char* kFillEnabledValue = "Enabled";
inline constexpr const char* kFillUserValue = "User";
inline constexpr const char* kFillPasswordValue = "Password";
// Fill servers past this many are not read: each may cost every newsreader
// connection a connection of its own.
inline constexpr int kMaxFillServers = 16;
inline constexpr int kDefaultFillConnections = 4;
inline constexpr int kMaxFillConnections = 100;

// The longest DNS name: a news server address past it is refused, stored
// or given on the command line.
inline constexpr std::size_t kMaxAddressLength = 255;

inline constexpr int kDefaultTlsPort = 563;
inline constexpr int kDefaultWindowTop = 118;
inline constexpr int kDefaultWindowLeft = 153;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

// In stored order: the load reads them in this order (the two ports come
// between Decode and RunLocally).
enum class TOption {
    StayOnTop,
    ShowHints,
    AutoStart,
    StartMinimized,
    Decode,
    RunLocally,
    MinimizeToTray,
    ShowLights,
    ShowProgressBar,
    ShowFilename,
    CheckCrc,
    KeepTrayIcon,
    CloseToTray,
    NotifyOnErrors,
    AskBeforeQuit,
    AttachmentsAsMime,  // stored as the number "Attachments As": 0 UU, 1 MIME
    SaveWindowPos,      // read last, with the position it guards
};

// An option as the store keeps it; what the window shows for it is the
// window's own (app/window/option_captions.h).
struct TOptionInfo {
    TOption Option;
    const char* ValueName;  // stored under this name
    bool Default;           // the design default
};

inline constexpr std::array<TOptionInfo, 17> kOptionTable = {{
    {TOption::StayOnTop, "Stay On Top", false},
    {TOption::ShowHints, "Show Hints", true},
    {TOption::AutoStart, "Auto Start", false},
    {TOption::StartMinimized, "Start Minimized", false},
    {TOption::Decode, "Decode", true},
    {TOption::RunLocally, "Run Locally", true},
    {TOption::MinimizeToTray, "Minimize To Tray", true},
    {TOption::ShowLights, "Show Lights", true},
    {TOption::ShowProgressBar, "Show Progress Bar", true},
    {TOption::ShowFilename, "Show Filename", true},
    {TOption::CheckCrc, "Check CRC", true},
    {TOption::KeepTrayIcon, "Keep Tray Icon", false},
    {TOption::CloseToTray, "Close To Tray", false},
    {TOption::NotifyOnErrors, "Notify On Errors", true},
    {TOption::AskBeforeQuit, "Ask Before Quit", true},
    {TOption::AttachmentsAsMime, "Attachments As", false},
    {TOption::SaveWindowPos, "Save Window Pos", false},
}};

constexpr std::size_t OptionIndex(TOption option) {
    return static_cast<std::size_t>(option);
}

constexpr const TOptionInfo& OptionInfo(TOption option) {
    return kOptionTable[OptionIndex(option)];
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kOptionTable.size(); ++i)
            if (OptionIndex(kOptionTable[i].Option) != i) return false;
        return true;
    }(),
    "kOptionTable lists the options in the order of TOption");

// The on/off states, starting at their design defaults.
class TOptionSet {
public:
    constexpr TOptionSet() {
        for (const TOptionInfo& info : kOptionTable) FOn[OptionIndex(info.Option)] = info.Default;
    }
    constexpr bool operator[](TOption option) const { return FOn[OptionIndex(option)]; }
    constexpr bool& operator[](TOption option) { return FOn[OptionIndex(option)]; }
    bool operator==(const TOptionSet&) const = default;

private:
    std::array<bool, kOptionTable.size()> FOn{};
};

// One fill server as stored; Use TLS and TLS CA File are the main server's
// value names.
struct TFillServer {
    TByteString Address{};
    int Port = kDefaultPort;
    bool UseTls = false;
    TByteString TlsCaFile{};  // empty: the system's trust store alone
    TByteString User{};       // empty: no AUTHINFO
    TByteString Password{};
    int Connections = kDefaultFillConnections;  // 1..kMaxFillConnections once loaded
    bool Enabled = true;
    bool operator==(const TFillServer&) const = default;
};

// Everything the window keeps between runs, as plain values. Starts with the
// design defaults, which is also what a value absent from the store leaves.
struct TStoredSettings {
    TOptionSet Options;
    int RemotePort = kDefaultPort;  // 1..65535 once loaded
    int LocalPort = kDefaultLocalPort;
    std::vector<TByteString> Addresses;  // the server address list, most recent first
    TByteString AddressText;             // the server address field's text
    int Top = kDefaultWindowTop;
    int Left = kDefaultWindowLeft;
    // Absent: the window's design size.
    std::optional<int> Width;
    std::optional<int> Height;
    bool Maximized = false;
    // The newsreaders served with "Run Locally" off, as CIDR ranges; absent
    // for the listener's default ranges.
    std::optional<TByteString> AllowedClients;
    int IdleMinutes = kDefaultIdleMinutes;  // kMinIdleMinutes..kMaxIdleMinutes once loaded
    bool UseTls = false;
    TByteString TlsCaFile;  // empty: the system's trust store alone
    // "host:port" -> "sha256:" and 64 hex digits.
    std::map<std::string, std::string> TrustedCertificates;
    // In priority order: the first is asked first.
    std::vector<TFillServer> FillServers;
};

// The fingerprint a trusted certificate's stored value holds: REG_SZ text,
// "sha256:" and 64 hex digits, given back with the digits in lowercase as
// certificates are compared (a provider may publish them in capitals).
// Nothing for any other value: it trusts nothing.
std::optional<std::string> StoredFingerprint(const TRegistryValue& value);

// "\Software\Hollimer\Varnel\Fill Servers\3" for place 3 (from 1).
std::string FillServerKeyPath(int place);
// The place (1..kMaxFillServers) of a fill server's key path however it is
// spelt (case, backslashes), or 0 when the path is no fill server's.
int FillServerPlace(const std::string& keyPath);

// "Address" followed by the index in decimal.
std::string AddressValueName(int index);

}  // namespace varnel
