#include "app/window/option_captions.h"

#include <array>

namespace varnel {

namespace {

// In the order of TOption.
constexpr std::array<TOptionCaption, kOptionTable.size()> kCaptions = {{
    {"Stay on Top", "", "ActionStayonTop"},
    {"Show Hints", "", "ActionShowHints"},
    {"Auto Start", "", "ActionAutoStart"},
    {"Auto Minimize", "", "ActionStartMinimized"},
    {"yEnc Decode", "Turn yDecoding on and off", "ActionyEncDecode"},
    {"Run Locally Only", "", "ActionRunLocallyOnly"},
    {"Minimize to Tray", "", "ActionMinimizetoSystemTray"},
    {"Show Lights", "", "ActionShowLights"},
    {"Show Progress Bar", "", "ActionShowProgressBar"},
    {"Show Filename", "", "ActionShowFilename"},
    {"Check yEnc CRC", "Check every decoded part against its CRC and size", "ActionCheckyEncCRC"},
    {"Keep Tray Icon", "Show the tray icon for the whole run, not only while minimized",
     "ActionKeepTrayIcon"},
    {"Close to Tray", "Closing the window leaves Varnel running in the tray", "ActionCloseToTray"},
    {"Notify on Errors", "A desktop notification for failures and damaged parts", "ActionNotifyOnErrors"},
    {"Ask Before Quitting", "Ask before quitting while newsreaders are connected", "ActionAskBeforeQuit"},
    {"MIME", "Give yEnc posts to the newsreader as MIME attachments instead of UU",
     "ActionAttachmentsAsMime"},
    {"Save Window Position", "", "ActionSaveWindowPos"},
}};

}  // namespace

const TOptionCaption& OptionCaption(TOption option) {
    return kCaptions[OptionIndex(option)];
}

}  // namespace varnel
