/*
 * Maps each option to its captions by OptionIndex, so the table's rows must follow TOption order.
 * The access key marks one letter of the caption for the menu.
 */
#include "app/window/option_captions.h"

#include <array>

namespace varnel {

namespace {

// In the order of TOption.
constexpr std::array<TOptionCaption, kOptionTable.size()> kCaptions = {{
    {"Stay on Top", "", "ActionStayonTop", "T"},
    {"Show Hints", "", "ActionShowHints", "H"},
    {"Auto Start", "", "ActionAutoStart", "A"},
    {"Auto Minimize", "", "ActionStartMinimized", "u"},
    {"yEnc Decode", "Turn yDecoding on and off", "ActionyEncDecode", "D"},
    {"Run Locally Only", "", "ActionRunLocallyOnly", "R"},
    {"Minimize to Tray", "", "ActionMinimizetoSystemTray", "M"},
    {"Show Lights", "", "ActionShowLights", "L"},
    {"Show Progress Bar", "", "ActionShowProgressBar", "P"},
    {"Show Filename", "", "ActionShowFilename", "F"},
    {"Check yEnc CRC", "Check every decoded part against its CRC and size", "ActionCheckyEncCRC", "C"},
    {"Keep Tray Icon", "Show the tray icon for the whole run, not only while minimized", "ActionKeepTrayIcon",
     "K"},
    {"Close to Tray", "Closing the window leaves Varnel running in the tray", "ActionCloseToTray", "y"},
    {"Notify on Errors", "A desktop notification for failures and damaged parts", "ActionNotifyOnErrors",
     "N"},
    {"Ask Before Quitting", "Ask before quitting while newsreaders are connected", "ActionAskBeforeQuit",
     "Q"},
    {"MIME", "Give yEnc posts to the newsreader as MIME attachments instead of UU", "ActionAttachmentsAsMime",
     "M"},
    {"Save Window Position", "", "ActionSaveWindowPos", "W"},
}};

}  // namespace

// The array has one row per entry of kOptionTable, so any valid option has a row.
const TOptionCaption& OptionCaption(TOption option) {
    return kCaptions[OptionIndex(option)];
}

QString CaptionWithAccessKey(TOption option) {
    const TOptionCaption& caption = OptionCaption(option);
    const QString text = QString::fromUtf8(caption.Caption);
    // The search is case-sensitive and finds the first place. "Auto Minimize" with "u" gives
    // "A&uto Minimize", and "Close to Tray" with "y" gives "Close to Tra&y".
    const qsizetype at = text.indexOf(QLatin1String(caption.AccessKey));
    // A key that is not in the caption leaves the text without any "&".
    return at < 0 ? text : text.left(at) + QLatin1Char('&') + text.mid(at);
}

}  // namespace varnel
