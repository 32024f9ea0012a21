/*
 * Gives each option the name its value is stored under and the default that stands when that value
 * is absent, and builds the numbered names that the address slots are stored under.
 */
#include "settings_values.h"

namespace varnel {

const char* OptionValueName(TOption option) {
    switch (option) {
    case TOption::StayOnTop: return "Stay On Top";
    case TOption::ShowHints: return "Show Hints";
    case TOption::AutoStart: return "Auto Start";
    case TOption::StartMinimized: return "Start Minimized";
    case TOption::Decode: return "Decode";
    case TOption::RunLocally: return "Run Locally";
    case TOption::MinimizeToTray: return "Minimize To Tray";
    case TOption::ShowLights: return "Show Lights";
    case TOption::ShowProgressBar: return "Show Progress Bar";
    case TOption::ShowFilename: return "Show Filename";
    case TOption::SaveWindowPos: return "Save Window Pos";
    }
    return "";
}

// Four options start off, and every other option starts on, because the default branch covers it.
bool OptionDefault(TOption option) {
    switch (option) {
    case TOption::StayOnTop:
    case TOption::AutoStart:
    case TOption::StartMinimized:
    case TOption::SaveWindowPos:
        return false;
    default:
        return true;
    }
}

// No padding is added, so index 3 gives "Address3" and index 12 gives "Address12".
std::string AddressValueName(int index) {
    return "Address" + std::to_string(index);
}

}  // namespace varnel
