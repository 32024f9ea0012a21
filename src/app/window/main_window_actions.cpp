// The actions' handlers, Start and Stop, and the enabled rules.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <cerrno>
#include <stdexcept>

#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/recent_addresses.h"
#include "app/window/screen_fit.h"
#include "indicators/activity_log.h"
#include "indicators/activity_log_window.h"
#include "indicators/display_name.h"
#include "indicators/indicator_box.h"
#include "relay/socket.h"
#include "service/relay_service.h"
#include "service/relay_settings.h"
#include "services/about_window.h"
#include "services/message_of_the_day.h"
#include "services/message_presenter.h"
#include "services/update_check.h"

namespace varnel {

namespace {

// What a failed Start says: the two errors a user can mend in words of
// their own, anything else as the listener put it.
QString StartErrorText(const std::exception& error, int port) {
    if (const auto* socket = dynamic_cast<const TSocketError*>(&error)) {
        if (socket->ErrorCode() == EADDRINUSE) {
            return QStringLiteral(
                       "Port %1 is in use by another program. Choose another Varnel Port, or end that "
                       "program.")
                .arg(port);
        }
        if (socket->ErrorCode() == EACCES) {
            return QStringLiteral(
                       "Port %1 needs administrator rights. Choose a Varnel Port of 1024 or above.")
                .arg(port);
        }
    }
    return QString::fromUtf8(error.what());
}

}  // namespace

void MainWindow::connectActions() {
    for (const TOptionInfo& info : kOptionTable) {
        const TOption option = info.Option;
        connect(m_ui->optionAction(option), &QAction::triggered, this,
                [this, option] { optionToggled(option); });
    }
    // The service has the options the connections follow as they change,
    // loaded or toggled.
    for (TOption option : {TOption::ShowProgressBar, TOption::ShowLights, TOption::ShowFilename,
                           TOption::Decode, TOption::CheckCrc, TOption::AttachmentsAsMime}) {
        connect(m_ui->optionAction(option), &QAction::toggled, this, [this] { applyConnectionOptions(); });
    }
    // The MIME item is the option; UU is its other side, also when the
    // option is set without a click (loaded, or from a later start's /mime).
    connect(m_ui->optionAction(TOption::AttachmentsAsMime), &QAction::toggled, m_ui->attachmentsUuAction,
            [uu = m_ui->attachmentsUuAction](bool mime) { uu->setChecked(!mime); });
    connect(m_ui->attachmentsUuAction, &QAction::triggered, this,
            [this] { optionToggled(TOption::AttachmentsAsMime); });
    connect(m_ui->tlsAction, &QAction::triggered, this, &MainWindow::tlsToggled);
    connect(m_ui->startAction, &QAction::triggered, this, &MainWindow::start);
    connect(m_ui->stopAction, &QAction::triggered, this, &MainWindow::stop);
    connect(m_ui->exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(m_ui->activityLogAction, &QAction::triggered, this, &MainWindow::showActivityLog);
    connect(m_ui->saveLogAction, &QAction::triggered, this, &MainWindow::saveLogAs);
    connect(m_ui->contentsAction, &QAction::triggered, this, &MainWindow::showHelpContents);
    connect(m_ui->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_ui->aboutQtAction, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this); });
    connect(m_ui->motdAction, &QAction::triggered, m_messageOfTheDay.get(),
            &MessageOfTheDay::showMessageOfTheDay);
    connect(m_ui->checkForUpdateAction, &QAction::triggered, this, &MainWindow::checkForUpdate);
    // The item waits for the answer; the check never holds it.
    connect(m_updateCheck.get(), &UpdateCheck::runningChanged, m_ui->checkForUpdateAction,
            [item = m_ui->checkForUpdateAction](bool running) { item->setEnabled(!running); });
    connect(m_ui->serverAddress, &QComboBox::editTextChanged, this, [this] { updateStartEnabled(); });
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
            case TOption::AttachmentsAsMime:
                saveOptions();
                break;
            case TOption::KeepTrayIcon:
                applyTrayOptions();
                saveOptions();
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
    // The user has said which.
    m_tlsUnknown = false;
    updateStartEnabled();
    const bool tls = m_ui->tlsAction->isChecked();
    const int from = tls ? kDefaultPort : kDefaultTlsPort;
    if (m_ui->remotePort->value() == from) {
        m_ui->remotePort->setValue(tls ? kDefaultTlsPort : kDefaultPort);
    }
    updateTrayTip();
}

void MainWindow::applyConnectionOptions() {
    // The rows follow the Show options at once, the relays Decode and Check
    // CRC from their next pass.
    if (!m_service) return;
    const TOptionSet current = options();
    m_service->SetShowOptions(ShowOptionsOf(current));
    m_service->SetTranscodeOptions(TranscodeOptionsOf(current));
}

// Start is enabled exactly when there is an address and Stop is not, and
// the stored TLS settings were read or the user has said which.
void MainWindow::updateStartEnabled() {
    m_ui->startAction->setEnabled(!m_ui->serverAddress->currentText().isEmpty() &&
                                  !m_ui->stopAction->isEnabled() && !m_relayBlocked && !m_tlsUnknown);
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
        const TConnectionSettings& captured = m_service->ConnectionSettings();
        const QString listening = QStringLiteral("Listening on %1:%2, relaying to %3:%4%5")
                                      .arg(m_ui->localAddress->text())
                                      .arg(captured.LocalPort)
                                      .arg(DisplayNameText(captured.RemoteAddress))
                                      .arg(captured.RemotePort)
                                      .arg(captured.UseTls ? QStringLiteral(" (TLS)") : QString());
        m_activityLog->addNote(listening);
        clearStatus();
        showStatus(listening);
        if (!m_siteBaseAddress.isEmpty()) {
            m_messageOfTheDay->arm();
        }
        // Enter now stops, as Start's button has gone grey.
        m_ui->stopButton->setFocus();
    } catch (const std::exception& error) {
        const QString text = StartErrorText(error, m_ui->localPort->value());
        m_activityLog->addNote(QStringLiteral("Start failed: ") + text, true);
        ShowStandardError(*m_presenters.Messages, this, text);
    }
}

void MainWindow::showActivityLog() {
    if (m_activityLogWindow == nullptr) {
        m_activityLogWindow = new ActivityLogWindow(*m_activityLog, this);
        // Its first size, on a small screen or at a large scale, is the screen's at most.
        FitWindowIntoScreens(*m_activityLogWindow);
        QTimer::singleShot(0, m_activityLogWindow,
                           [log = m_activityLogWindow] { FitWindowIntoScreens(*log); });
    }
    m_activityLogWindow->show();
    m_activityLogWindow->raise();
    m_activityLogWindow->activateWindow();
}

void MainWindow::stop() {
    stopListening();
    m_activityLog->addNote(QStringLiteral("Stopped"));
    clearStatus();
    m_messageOfTheDay->disarm();
    // Stop's button has gone grey; without this the focus would pass to the
    // decode check box, where the next Space would switch decoding off.
    m_ui->serverAddress->setFocus();
}

void MainWindow::saveLogAs() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Log"),
                                     QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation))
                                         .filePath(QStringLiteral("varnel-log.txt")),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty()) {
        saveLog(path);
    }
}

bool MainWindow::saveLog(const QString& path) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(m_activityLog->text().toUtf8());
        if (file.commit()) {
            return true;
        }
    }
    ShowStandardError(*m_presenters.Messages, this,
                      QStringLiteral("The log could not be saved to %1: %2").arg(path, file.errorString()));
    return false;
}

bool MainWindow::confirmQuit() {
    const int connected = m_service ? m_service->OpenConnectionCount() : 0;
    if (connected == 0 || !option(TOption::AskBeforeQuit)) {
        return true;
    }
    const TQuitAnswer answer = m_presenters.AskQuit(this, QuitQuestion(connected));
    if (answer.Quit && answer.DontAskAgain) {
        m_ui->optionAction(TOption::AskBeforeQuit)->trigger();
    }
    return answer.Quit;
}

void MainWindow::quitNow() {
    m_quitConfirmed = true;
    if (m_ui->stopAction->isEnabled()) {
        m_ui->stopAction->trigger();
    }
    close();
}

void MainWindow::exitProgram() {
    if (!confirmQuit()) {
        return;
    }
    m_quitConfirmed = true;
    if (m_ui->stopAction->isEnabled()) {
        m_ui->stopAction->trigger();
    }
    close();
}

void MainWindow::showAbout() {
    aboutWindow().exec();
}

void MainWindow::showHelpContents() {
    if (!m_helpFile.exists()) {
        ShowStandardError(*m_presenters.Messages, this,
                          QStringLiteral("The help page %1 is not installed").arg(m_helpFile.path()));
        return;
    }
    showHelpAt(HelpFile::kContents);
}

void MainWindow::checkForUpdate() {
    m_updateCheck->checkForUpdate();
}

bool MainWindow::isListening() const {
    return m_service && m_service->Listening();
}

void MainWindow::startListening() {
    Ui& ui = *m_ui;
    if (!m_service) {
        throw std::runtime_error("The relay service could not be created");
    }
    // A Start whose save failed left the service running while the window
    // shows Stopped; end it before the settings change under live connections.
    m_service->Stop();
    m_service->Start(currentSettings());
    ui.localAddress->setText(QString::fromStdString(m_service->NewsreaderAddress()));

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
        if (m_service) {
            m_service->Stop();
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
