#pragma once

// The names under which the window's state is stored, and the design defaults
// that stand when a value is absent. Shared by the load and save operations,
// the window and the console mode.

#include <array>
#include <string>

#include "settings_target.h"

namespace varnel {

inline constexpr const char* kRemotePortValue = "Remote Port";
inline constexpr const char* kLocalPortValue = "Varnel Port";
inline constexpr const char* kAddressesSavedValue = "Addresses Saved";
inline constexpr const char* kMaximizedValue = "Maximized";
inline constexpr const char* kTopValue = "Top";
inline constexpr const char* kLeftValue = "Left";
inline constexpr const char* kLastMotdValue = "Last MOTD";

inline constexpr int kDefaultPort = 119;
inline constexpr int kDefaultWindowTop = 118;
inline constexpr int kDefaultWindowLeft = 153;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

// The ten options that are loaded and saved as a group, in stored order;
// "Save Window Pos" has rules of its own.
inline constexpr std::array<TOption, 10> kStoredOptions = {
    TOption::StayOnTop,  TOption::ShowHints,      TOption::AutoStart,  TOption::StartMinimized,
    TOption::Decode,     TOption::RunLocally,     TOption::MinimizeToTray,
    TOption::ShowLights, TOption::ShowProgressBar, TOption::ShowFilename,
};

const char* OptionValueName(TOption option);
bool OptionDefault(TOption option);

// "Address" followed by the index in decimal.
std::string AddressValueName(int index);

}  // namespace varnel
