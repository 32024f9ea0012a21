// The window as the settings store sees it, and the four store operations.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "command_line.h"
#include "display_name.h"
#include "main_window.h"
#include "message_presenter.h"
#include "proxy_server.h"
#include "settings_operations.h"

namespace varnel {

namespace {

int ClampPort(int port) {
    return std::clamp(port, 1, 65535);
}

}  // namespace

void TfrmMain::LoadSettings() {
    const TCommandLineResult parsed = ParseCommandLine(FArgs);
    if (!parsed.Error.empty()) {
        FPresenters.ShowCommandLineError(this, QString::fromStdString(parsed.ErrorWithUsage()));
        // Takes effect when the event loop starts: start-up goes on first.
        FQuitRequested = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    }
    const std::string problem = varnel::LoadSettings(*this, parsed.Overrides);
    if (!problem.empty()) {
        ShowStandardError(*FPresenters.Messages, this, QString::fromStdString(problem));
    }
}

void TfrmMain::SaveOptions() {
    varnel::SaveOptions(*this);
}

void TfrmMain::SaveConnectionSettings() {
    const TConnectionSettings& captured = FProxyServer->ConnectionSettings();
    varnel::SaveConnectionSettings(*this, captured.RemotePort, captured.LocalPort);
}

void TfrmMain::SaveWindowState() {
    varnel::SaveWindowState(*this);
}

bool TfrmMain::Option(TOption option) const {
    return OptionAction(option)->isChecked();
}

void TfrmMain::SetOption(TOption option, bool on) {
    OptionAction(option)->setChecked(on);
}

int TfrmMain::RemotePortField() const {
    return sedtPort->value();
}

void TfrmMain::SetRemotePortField(int port) {
    sedtPort->setValue(ClampPort(port));
}

int TfrmMain::LocalPortField() const {
    return sedtProxyPort->value();
}

void TfrmMain::SetLocalPortField(int port) {
    sedtProxyPort->setValue(ClampPort(port));
}

std::vector<TByteString> TfrmMain::ServerAddressList() const {
    std::vector<TByteString> list;
    for (int i = 0; i < edtServerName->count(); ++i) {
        list.push_back(TextBytes(edtServerName->itemText(i)));
    }
    return list;
}

void TfrmMain::AppendServerAddress(const TByteString& address) {
    const QString text = edtServerName->currentText();
    edtServerName->addItem(DisplayNameText(address));
    edtServerName->setEditText(text);
}

void TfrmMain::SetServerAddressText(const TByteString& text) {
    edtServerName->setEditText(DisplayNameText(text));
}

int TfrmMain::WindowTop() const {
    return pos().y();
}

int TfrmMain::WindowLeft() const {
    return pos().x();
}

void TfrmMain::SetWindowTop(int top) {
    move(pos().x(), top);
}

void TfrmMain::SetWindowLeft(int left) {
    move(left, pos().y());
}

bool TfrmMain::WindowMaximized() const {
    return (windowState() & Qt::WindowMaximized) != 0;
}

void TfrmMain::MaximizeWindow() {
    setWindowState(windowState() | Qt::WindowMaximized);
}

}  // namespace varnel
