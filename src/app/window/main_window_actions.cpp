// The actions' handlers, Start and Stop, and the enabled rules.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <stdexcept>

#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/recent_addresses.h"
#include "indicators/activity_log.h"
#include "indicators/activity_log_window.h"
#include "indicators/display_name.h"
#include "indicators/indicator_box.h"
#include "relay/listener.h"
#include "relay/local_address.h"
#include "services/about_window.h"
#include "services/message_of_the_day.h"
#include "services/message_presenter.h"
#include "services/update_check.h"

namespace varnel {

void MainWindow::connectActions() {
    for (const TOptionInfo& info : kOptionTable) {
        const TOption option = info.Option;
        connect(m_ui->optionAction(option), &QAction::triggered, this,
                [this, option] { optionToggled(option); });
    }
    // New connections read the options they follow whenever they begin.
    for (TOption option : {TOption::ShowProgressBar, TOption::ShowLights, TOption::ShowFilename,
                           TOption::Decode, TOption::CheckCrc}) {
        connect(m_ui->optionAction(option), &QAction::toggled, this, [this] { storeIndicatorOptions(); });
    }
    connect(m_ui->tlsAction, &QAction::triggered, this, &MainWindow::tlsToggled);
    connect(m_ui->startAction, &QAction::triggered, this, &MainWindow::start);
    connect(m_ui->stopAction, &QAction::triggered, this, &MainWindow::stop);
    connect(m_ui->exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(m_ui->activityLogAction, &QAction::triggered, this, &MainWindow::showActivityLog);
    connect(m_ui->contentsAction, &QAction::triggered, this, &MainWindow::showHelpContents);
    connect(m_ui->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_ui->motdAction, &QAction::triggered, m_messageOfTheDay.get(),
            &TMessageOfTheDay::ShowMessageOfTheDay);
    connect(m_ui->checkForUpdateAction, &QAction::triggered, this, &MainWindow::checkForUpdate);
    connect(m_ui->serverAddress, &QComboBox::editTextChanged, this, [this] { updateStartEnabled(); });
    connect(m_ui->indicatorBox, &TIndicatorBox::connectFailed, this, &MainWindow::showConnectFailure);
}

bool MainWindow::option(TOption option) const {
    return m_ui->optionAction(option)->isChecked();
}

TOptionSet MainWindow::options() const {
    TOptionSet options;
    for (const TOptionInfo& info : kOptionTable) {
        options[info.Option] = option(info.Option);
    }
    return options;
}

// The option has flipped already (a checkable action flips as it triggers).
void MainWindow::optionToggled(TOption option) {
    try {
        switch (option) {
            case TOption::StayOnTop:
            case TOption::ShowHints:
                applyViewOptions();
                saveOptions();
                break;
            case TOption::Decode:
            case TOption::ShowProgressBar:
            case TOption::ShowLights:
            case TOption::ShowFilename:
            case TOption::CheckCrc:
                saveOptions();
                postIndicatorFlags();
                break;
            default:
                saveOptions();
                break;
        }
    } catch (const std::exception& error) {
        showError(error);
    }
}

// The action has flipped already. A port left at the other mode's usual
// number follows; any other port is the user's choice and stays.
void MainWindow::tlsToggled() {
    const bool tls = m_ui->tlsAction->isChecked();
    const int from = tls ? kDefaultPort : kDefaultTlsPort;
    if (m_ui->remotePort->value() == from) {
        m_ui->remotePort->setValue(tls ? kDefaultTlsPort : kDefaultPort);
    }
    updateTrayTip();
}

void MainWindow::storeIndicatorOptions() {
    m_indicatorOptions.Store(IndicatorFlagsOf(options()));
}

void MainWindow::postIndicatorFlags() {
    if (m_listener) {
        m_listener->PostIndicatorFlags(IndicatorFlagsOf(options()));
    }
}

// Start is enabled exactly when there is an address and Stop is not.
void MainWindow::updateStartEnabled() {
    m_ui->startAction->setEnabled(!m_ui->serverAddress->currentText().isEmpty() &&
                                  !m_ui->stopAction->isEnabled() && !m_relayBlocked);
}

void MainWindow::startIfEnabled() {
    updateStartEnabled();
    if (m_ui->startAction->isEnabled()) {
        m_ui->startAction->trigger();
    }
}

void MainWindow::start() {
    // Every way of executing Start re-evaluates its rule first.
    updateStartEnabled();
    if (!m_ui->startAction->isEnabled()) {
        return;
    }
    try {
        startListening();
        m_activityLog->resetCounters();
        if (statusText() == QString::fromUtf8(kFirstRunGuidance)) {
            showStatus(QString());
        }
        if (!m_siteBaseAddress.isEmpty()) {
            m_messageOfTheDay->Arm();
        }
        // Enter now stops, as Start's button has gone grey.
        m_ui->stopButton->setFocus();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void MainWindow::showActivityLog() {
    if (m_activityLogWindow == nullptr) {
        m_activityLogWindow = new ActivityLogWindow(*m_activityLog, this);
    }
    m_activityLogWindow->show();
    m_activityLogWindow->raise();
    m_activityLogWindow->activateWindow();
}

void MainWindow::stop() {
    stopListening();
    m_messageOfTheDay->Disarm();
    // Stop's button has gone grey; without this the focus would pass to the
    // decode check box, where the next Space would switch decoding off.
    m_ui->serverAddress->setFocus();
}

void MainWindow::exitProgram() {
    if (m_ui->stopAction->isEnabled()) {
        m_ui->stopAction->trigger();
    }
    close();
}

void MainWindow::showAbout() {
    aboutWindow().exec();
}

void MainWindow::showHelpContents() {
    if (!m_presenters.ShowHelp(THelpFile::kContents)) {
        ShowStandardError(
            *m_presenters.Messages, this,
            QStringLiteral("No web browser could open the help page %1").arg(m_helpFile.Path()));
    }
}

void MainWindow::checkForUpdate() {
    m_updateCheck->CheckForUpdate(m_ui->checkForUpdateAction, this);
}

bool MainWindow::isListening() const {
    return m_listener && m_listener->Listening();
}

void MainWindow::captureConnectionSettings() {
    TConnectionSettings settings;
    settings.LocalPort = m_ui->localPort->value();
    settings.RemotePort = m_ui->remotePort->value();
    settings.RemoteAddress = TextBytes(m_ui->serverAddress->currentText());
    settings.UseTls = m_ui->tlsAction->isChecked();
    settings.CaFile = m_tlsCaFile;
    settings.Pins = m_trustedCertificates;
    m_listener->SetConnectionSettings(settings);
}

void MainWindow::startListening() {
    Ui& ui = *m_ui;
    if (ui.serverAddress->currentText().isEmpty()) {
        throw std::runtime_error("No server to connect to");
    }
    if (!m_listener) {
        throw std::runtime_error("The listener could not be created");
    }
    // A Start whose save failed left the listener running while the window
    // shows Stopped; end it before the settings change under live connections.
    if (m_listener->Listening()) m_listener->StopListening();
    captureConnectionSettings();
    const bool localOnly = option(TOption::RunLocally);
    m_listener->StartListening(m_listener->ConnectionSettings().LocalPort, localOnly);
    const TByteString shown = localOnly ? m_listener->ListeningAddress() : LookupLocalAddress();
    ui.localAddress->setText(QString::fromStdString(shown));

    QStringList entries;
    for (int i = 0; i < ui.serverAddress->count(); ++i) {
        entries << ui.serverAddress->itemText(i);
    }
    const TRecentAddresses updated = UpdateRecentAddresses(entries, ui.serverAddress->currentText());
    applyRecentAddresses(updated.Entries, updated.Text, updated.Selected);

    saveConnectionSettings();
    setListeningState(true);
    updateTrayTip();
}

void MainWindow::applyRecentAddresses(const QStringList& entries, const QString& text, int selected) {
    QComboBox* field = m_ui->serverAddress;
    const QSignalBlocker block(field);
    field->clear();
    field->addItems(entries);
    field->setCurrentIndex(selected);
    field->setEditText(text);
}

void MainWindow::stopListening() noexcept {
    try {
        if (m_listener) {
            m_listener->StopListening();
        }
        setListeningState(false);
        m_ui->localAddress->setText(QStringLiteral("localhost"));
        updateTrayTip();
    } catch (...) {
        // Stop never reports: whatever failed, the user can start again.
    }
}

void MainWindow::setListeningState(bool listening) {
    Ui& ui = *m_ui;
    ui.stopAction->setEnabled(listening);
    // Enter presses the default button: Start while stopped, Stop while listening.
    ui.startButton->setDefault(!listening);
    ui.stopButton->setDefault(listening);
    ui.optionAction(TOption::RunLocally)->setEnabled(!listening);
    ui.serverAddress->setEnabled(!listening);
    ui.remotePort->setEnabled(!listening);
    ui.tlsAction->setEnabled(!listening);
    ui.localPort->setEnabled(!listening);
    updateStartEnabled();
}

void MainWindow::applyViewOptions() {
    setStayOnTop(option(TOption::StayOnTop));
    if (!option(TOption::ShowHints)) {
        QToolTip::hideText();
    }
}

void MainWindow::setStayOnTop(bool on) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on) {
        return;
    }
    const QPoint position = pos();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
    move(position);
    if (visible) {
        show();
    }
}

}  // namespace varnel
