#pragma once

// The window's stored state as plain values, for the console mode (which has
// no window) and the tests. Starts with the design defaults. Owned by whoever
// loads into it.

#include <map>

#include "settings_target.h"

namespace varnel {

class TPlainSettings : public TSettingsTarget {
public:
    TPlainSettings();

    bool Option(TOption option) const override;
    void SetOption(TOption option, bool on) override;

    int RemotePortField() const override { return RemotePort; }
    void SetRemotePortField(int port) override { RemotePort = port; }
    int LocalPortField() const override { return LocalPort; }
    void SetLocalPortField(int port) override { LocalPort = port; }

    std::vector<TByteString> ServerAddressList() const override { return Addresses; }
    void AppendServerAddress(const TByteString& address) override { Addresses.push_back(address); }
    void SetServerAddressText(const TByteString& text) override { AddressText = text; }

    int WindowTop() const override { return Top; }
    int WindowLeft() const override { return Left; }
    void SetWindowTop(int top) override { Top = top; }
    void SetWindowLeft(int left) override { Left = left; }
    bool WindowMaximized() const override { return Maximized; }
    void MaximizeWindow() override { Maximized = true; }

    std::map<TOption, bool> Options;
    int RemotePort;
    int LocalPort;
    std::vector<TByteString> Addresses;
    TByteString AddressText;
    int Top;
    int Left;
    bool Maximized = false;
};

}  // namespace varnel
