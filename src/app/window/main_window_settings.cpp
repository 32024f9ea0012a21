// The window's state as the settings store keeps it.
#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QStringList>
#include <utility>

#include "app/cmdline/command_line.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/second_start.h"
#include "app/window/window_placement.h"
#include "indicators/activity_log.h"
#include "indicators/display_name.h"
#include "service/relay_service.h"
#include "service/relay_settings.h"
#include "services/message_presenter.h"
#include "settings/settings_operations.h"

namespace varnel {

// A store problem gets a box of its own. Skipped values then get a second box, one display name
// per line. The TLS line is added only inside that skipped list.
void MainWindow::showLoadProblems(const TLoadedSettings& loaded) {
    if (!loaded.StoreProblem.empty()) {
        ShowStandardError(*m_presenters.Messages, this, QString::fromStdString(loaded.StoreProblem));
    }
    // Every other value loaded; each one that could not be read is named.
    if (!loaded.Skipped.empty()) {
        QStringList lines;
        for (const std::string& line : loaded.Skipped) {
            lines.append(DisplayNameText(line));
        }
        if (loaded.TlsUnknown) {
            lines.append(QStringLiteral("Set the TLS box to say which; Start waits until then"));
        }
        ShowStandardError(*m_presenters.Messages, this, lines.join(QLatin1Char('\n')));
    }
}

// Setting an option here runs no handler: nothing is saved or applied.
void MainWindow::applyLoadedSettings(const TStoredSettings& settings) {
    // Setting the options and fields here runs no handler, so they can be set in any order.
    Ui& ui = *m_ui;
    // Every option in the table is checked or unchecked from the stored flags, by its index.
    for (const TOptionInfo& info : kOptionTable) {
        ui.optionAction(info.Option)->setChecked(settings.Options[info.Option]);
    }
    ui.remotePort->setValue(settings.RemotePort);
    ui.localPort->setValue(settings.LocalPort);
    for (const TByteString& address : settings.Addresses) {
        ui.serverAddress->addItem(DisplayNameText(address));
    }
    // This runs after the list is filled, so the stored text replaces whatever addItem left
    // showing in the field.
    ui.serverAddress->setEditText(DisplayNameText(settings.AddressText));
    TAllowedClientsSetting allowed = AllowedClientsFrom(settings.AllowedClients);
    // The parsed clients reach the service even when a problem was found; the problem only goes to
    // the status line.
    m_service->SetAllowedClients(std::move(allowed.Clients));
    if (!allowed.Problem.empty()) {
        showStatus(DisplayNameText(allowed.Problem));
    }
    ui.tlsAction->setChecked(settings.UseTls);
    m_tlsCaFile = settings.TlsCaFile;
    m_idleMinutes = settings.IdleMinutes;
    m_fillServers = settings.FillServers;
    m_service->SetTrustedCertificates(settings.TrustedCertificates);
    // Placement is restored only when the option was stored as on.
    if (settings.Options[TOption::SaveWindowPos]) {
        RestorePlacement(*this, settings);
    }
}

// Reads what the fields show now, plus the members that dialogs and overrides set. The values the
// service captured at Start are not used here.
TStoredSettings MainWindow::currentSettings() const {
    const Ui& ui = *m_ui;
    TStoredSettings settings;
    settings.Options = options();
    settings.RemotePort = ui.remotePort->value();
    settings.LocalPort = ui.localPort->value();
    for (int i = 0; i < ui.serverAddress->count(); ++i) {
        settings.Addresses.push_back(TextBytes(ui.serverAddress->itemText(i)));
    }
    settings.AddressText = TextBytes(ui.serverAddress->currentText());
    // Placement is stored whatever SaveWindowPos says; applyLoadedSettings decides whether to use
    // it.
    StorePlacement(*this, settings);
    settings.UseTls = ui.tlsAction->isChecked();
    settings.TlsCaFile = m_tlsCaFile;
    settings.IdleMinutes = m_idleMinutes;
    settings.FillServers = m_fillServers;
    return settings;
}

// The window comes forward for every second start, even one with no arguments or with a bad
// command line.
void MainWindow::applySecondStart(const QStringList& arguments, const TCommandLineResult& parsed) {
    restoreFromTray();
    if (arguments.isEmpty()) {
        return;
    }
    if (!parsed.Error.empty()) {
        m_presenters.ShowCommandLineError(this, QString::fromStdString(parsed.ErrorWithUsage()));
        return;
    }
    m_activityLog->addNote(QStringLiteral("Started again with ") + arguments.join(QLatin1Char(' ')));
    // The snapshot is taken before the overrides, so a refused restart can put the connection
    // fields back.
    const TStoredSettings before = currentSettings();
    applyOverrides(parsed.Overrides);
    // Overrides stay applied when nothing listens or when the listener's values already match; no
    // restart follows then.
    if (!isListening() || !ListenerSettingsDiffer(currentSettings(), m_service->ConnectionSettings())) {
        return;
    }
    // The listener and its connections took the server and the ports at
    // Start: new ones need a new listener, which closes every connection.
    const int connected = m_service->OpenConnectionCount();
    // With no open connections the restart goes ahead without asking.
    if (connected > 0 &&
        !m_presenters.AskRestart(this, RestartQuestion(connected, m_ui->localPort->value()))) {
        // Only the address text, ports, TLS and CA file go back; other overrides, such as MIME,
        // stay.
        restoreConnectionFields(before);
        m_activityLog->addNote(QStringLiteral("Kept listening as before: %1 connected").arg(connected));
        return;
    }
    // Stop comes first, so the running listener is closed before startIfEnabled starts one from
    // the new fields.
    m_ui->stopAction->trigger();
    startIfEnabled();
}

// Only values given on the command line change; absent ones leave their fields alone.
void MainWindow::applyOverrides(const TCommandLineOverrides& given) {
    Ui& ui = *m_ui;
    if (given.Address) {
        ui.serverAddress->setEditText(DisplayNameText(*given.Address));
    }
    if (given.RemotePort) {
        ui.remotePort->setValue(*given.RemotePort);
    }
    if (given.LocalPort) {
        ui.localPort->setValue(*given.LocalPort);
    }
    if (given.Tls) {
        ui.tlsAction->setChecked(*given.Tls);
        // An explicit TLS choice settles the unknown TLS state that held Start back, so Start's
        // enabled state is worked out again.
        m_tlsUnknown = false;
        updateStartEnabled();
    }
    if (given.CaFile) {
        m_tlsCaFile = *given.CaFile;
    }
    if (given.Mime) {
        ui.optionAction(TOption::AttachmentsAsMime)->setChecked(*given.Mime);
    }
}

void MainWindow::restoreConnectionFields(const TStoredSettings& settings) {
    Ui& ui = *m_ui;
    ui.serverAddress->setEditText(DisplayNameText(settings.AddressText));
    ui.remotePort->setValue(settings.RemotePort);
    ui.localPort->setValue(settings.LocalPort);
    ui.tlsAction->setChecked(settings.UseTls);
    m_tlsCaFile = settings.TlsCaFile;
}

void MainWindow::saveOptions() {
    SaveOptions(currentSettings());
}

// The ports Start captured, whatever the fields show by now.
void MainWindow::saveConnectionSettings() {
    // The address list and text still come from the fields; the ports, TLS and CA file come from
    // the service.
    TStoredSettings settings = currentSettings();
    const TConnectionSettings& captured = m_service->ConnectionSettings();
    settings.RemotePort = captured.RemotePort;
    settings.LocalPort = captured.LocalPort;
    settings.UseTls = captured.UseTls;
    settings.TlsCaFile = captured.CaFile;
    SaveConnectionSettings(settings);
}

void MainWindow::saveWindowState() {
    SaveWindowState(currentSettings());
}

}  // namespace varnel
