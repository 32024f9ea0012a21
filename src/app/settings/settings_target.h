#pragma once

// What LoadSettings, SaveOptions, SaveConnectionSettings and SaveWindowState
// read and set. The main window implements it over its actions and fields;
// the console mode over plain values. Setting an option here sets only its
// on/off state: no handler runs, nothing is saved or applied.

#include <vector>

#include "byte_string.h"

namespace varnel {

enum class TOption {
    StayOnTop,        // "Stay On Top"
    ShowHints,        // "Show Hints"
    AutoStart,        // "Auto Start"
    StartMinimized,   // "Start Minimized"
    Decode,           // "Decode"
    RunLocally,       // "Run Locally"
    MinimizeToTray,   // "Minimize To Tray"
    ShowLights,       // "Show Lights"
    ShowProgressBar,  // "Show Progress Bar"
    ShowFilename,     // "Show Filename"
    SaveWindowPos,    // "Save Window Pos"
};

class TSettingsTarget {
public:
    virtual ~TSettingsTarget() = default;

    virtual bool Option(TOption option) const = 0;
    virtual void SetOption(TOption option, bool on) = 0;

    // The port fields hold 1..65535; the load clamps before setting them.
    virtual int RemotePortField() const = 0;  // sedtPort
    virtual void SetRemotePortField(int port) = 0;
    virtual int LocalPortField() const = 0;   // sedtProxyPort
    virtual void SetLocalPortField(int port) = 0;

    // edtServerName: its drop-down list (most recent first) and its text.
    virtual std::vector<TByteString> ServerAddressList() const = 0;
    virtual void AppendServerAddress(const TByteString& address) = 0;
    virtual void SetServerAddressText(const TByteString& text) = 0;

    virtual int WindowTop() const = 0;
    virtual int WindowLeft() const = 0;
    virtual void SetWindowTop(int top) = 0;
    virtual void SetWindowLeft(int left) = 0;
    virtual bool WindowMaximized() const = 0;
    virtual void MaximizeWindow() = 0;
};

}  // namespace varnel
