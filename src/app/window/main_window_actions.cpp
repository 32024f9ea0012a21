// The actions' handlers, Start and Stop, and the enabled rules.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <stdexcept>

#include "apply_indicator_options.h"
#include "display_name.h"
#include "local_address.h"
#include "message_of_the_day.h"
#include "update_check.h"
#include "form_about_box.h"
#include "main_window.h"
#include "proxy_server.h"
#include "recent_addresses.h"

namespace varnel {

void TfrmMain::ConnectHandlers() {
    const std::pair<QAction*, TOption> options[] = {
        {ActionStayonTop, TOption::StayOnTop},
        {ActionShowHints, TOption::ShowHints},
        {ActionSaveWindowPos, TOption::SaveWindowPos},
        {ActionMinimizetoSystemTray, TOption::MinimizeToTray},
        {ActionRunLocallyOnly, TOption::RunLocally},
        {ActionAutoStart, TOption::AutoStart},
        {ActionStartMinimized, TOption::StartMinimized},
        {ActionyEncDecode, TOption::Decode},
        {ActionShowProgressBar, TOption::ShowProgressBar},
        {ActionShowLights, TOption::ShowLights},
        {ActionShowFilename, TOption::ShowFilename},
    };
    for (const auto& [action, option] : options) {
        connect(action, &QAction::triggered, this, [this, option] { OptionToggled(option); });
    }
    // New connections read the four indicator options whenever they begin.
    for (QAction* action : {ActionShowProgressBar, ActionShowLights, ActionShowFilename, ActionyEncDecode}) {
        connect(action, &QAction::toggled, this, [this] { RefreshIndicatorOptions(); });
    }
    connect(ActionStart, &QAction::triggered, this, [this] { ActionStartExecute(); });
    connect(ActionStop, &QAction::triggered, this, [this] { ActionStopExecute(); });
    connect(ActionExit, &QAction::triggered, this, [this] { ActionExitExecute(); });
    connect(ActionContents, &QAction::triggered, this, [this] { ActionContentsExecute(); });
    connect(ActionAbout, &QAction::triggered, this, [this] { ActionAboutExecute(); });
    connect(ActionMOTD, &QAction::triggered, FMessageOfTheDay.get(), &TMessageOfTheDay::ActionMOTDExecute);
    connect(CheckforUpdate1, &QAction::triggered, this,
            [this] { FUpdateCheck->CheckforUpdate1Click(CheckforUpdate1, this); });
    connect(edtServerName, &QComboBox::editTextChanged, this, [this] { ActionStartUpdate(); });
}

QAction* TfrmMain::OptionAction(TOption option) const {
    switch (option) {
        case TOption::StayOnTop: return ActionStayonTop;
        case TOption::ShowHints: return ActionShowHints;
        case TOption::AutoStart: return ActionAutoStart;
        case TOption::StartMinimized: return ActionStartMinimized;
        case TOption::Decode: return ActionyEncDecode;
        case TOption::RunLocally: return ActionRunLocallyOnly;
        case TOption::MinimizeToTray: return ActionMinimizetoSystemTray;
        case TOption::ShowLights: return ActionShowLights;
        case TOption::ShowProgressBar: return ActionShowProgressBar;
        case TOption::ShowFilename: return ActionShowFilename;
        case TOption::SaveWindowPos: return ActionSaveWindowPos;
    }
    throw std::logic_error("unknown option");
}

// The option has flipped already (a checkable action flips as it triggers).
void TfrmMain::OptionToggled(TOption option) {
    try {
        switch (option) {
            case TOption::StayOnTop:
            case TOption::ShowHints:
                ApplyViewOptions();
                SaveOptions();
                break;
            case TOption::Decode:
            case TOption::ShowProgressBar:
            case TOption::ShowLights:
            case TOption::ShowFilename:
                SaveOptions();
                ApplyIndicatorOptions();
                break;
            default:
                SaveOptions();
                break;
        }
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

TIndicatorFlags TfrmMain::CurrentIndicatorFlags() const {
    return {ActionShowProgressBar->isChecked(), ActionShowLights->isChecked(), ActionShowFilename->isChecked(),
            ActionyEncDecode->isChecked()};
}

void TfrmMain::RefreshIndicatorOptions() {
    FIndicatorOptions.Store(CurrentIndicatorFlags());
}

void TfrmMain::ApplyIndicatorOptions() {
    if (FProxyServer) {
        varnel::ApplyIndicatorOptions(*FProxyServer, CurrentIndicatorFlags());
    }
}

void TfrmMain::ActionStartUpdate() {
    ActionStart->setEnabled(!edtServerName->currentText().isEmpty() && !ActionStop->isEnabled());
}

void TfrmMain::ExecuteStart() {
    ActionStartUpdate();
    if (ActionStart->isEnabled()) {
        ActionStart->trigger();
    }
}

void TfrmMain::ActionStartExecute() {
    // Every way of executing Start re-evaluates its rule first.
    ActionStartUpdate();
    if (!ActionStart->isEnabled()) {
        return;
    }
    try {
        StartServer();
        FMessageOfTheDay->Arm();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TfrmMain::ActionStopExecute() {
    StopServer();
    FMessageOfTheDay->Disarm();
}

void TfrmMain::ActionExitExecute() {
    if (ActionStop->isEnabled()) {
        ActionStop->trigger();
    }
    close();
}

void TfrmMain::ActionAboutExecute() {
    CreateAboutBox().exec();
}

void TfrmMain::ActionContentsExecute() {
    FPresenters.ShowHelp(THelpFile::kContents);
}

bool TfrmMain::Listening() const {
    return FProxyServer && FProxyServer->Listening();
}

void TfrmMain::CaptureConnectionSettings() {
    TConnectionSettings settings;
    settings.LocalPort = sedtProxyPort->value();
    settings.RemotePort = sedtPort->value();
    settings.RemoteAddress = TextBytes(edtServerName->currentText());
    FProxyServer->SetConnectionSettings(settings);
}

void TfrmMain::StartServer() {
    if (edtServerName->currentText().isEmpty()) {
        throw std::runtime_error("No server to connect to");
    }
    if (!FProxyServer) {
        throw std::runtime_error("The listener could not be created");
    }
    // A Start whose save failed left the listener running while the window
    // shows Stopped; end it before the settings change under live connections.
    if (FProxyServer->Listening()) FProxyServer->StopListening();
    CaptureConnectionSettings();
    const bool localOnly = ActionRunLocallyOnly->isChecked();
    FProxyServer->StartListening(FProxyServer->ConnectionSettings().LocalPort, localOnly);
    const TByteString shown = localOnly ? FProxyServer->ListeningAddress() : LookupLocalAddress();
    edtProxyName->setText(QString::fromStdString(shown));

    QStringList entries;
    for (int i = 0; i < edtServerName->count(); ++i) {
        entries << edtServerName->itemText(i);
    }
    const TRecentAddresses updated = UpdateRecentAddresses(entries, edtServerName->currentText());
    ApplyRecentAddresses(updated.Entries, updated.Text, updated.Selected);

    SaveConnectionSettings();
    SetListeningState(true);
    UpdateTrayTip();
}

void TfrmMain::ApplyRecentAddresses(const QStringList& entries, const QString& text, int selected) {
    const QSignalBlocker block(edtServerName);
    edtServerName->clear();
    edtServerName->addItems(entries);
    edtServerName->setCurrentIndex(selected);
    edtServerName->setEditText(text);
}

void TfrmMain::StopServer() noexcept {
    try {
        if (FProxyServer) {
            FProxyServer->StopListening();
        }
        SetListeningState(false);
        edtProxyName->setText(QStringLiteral("localhost"));
        UpdateTrayTip();
    } catch (...) {
        // Stop never reports: whatever failed, the user can start again.
    }
}

void TfrmMain::SetListeningState(bool listening) {
    ActionStop->setEnabled(listening);
    ActionRunLocallyOnly->setEnabled(!listening);
    edtServerName->setEnabled(!listening);
    sedtPort->setEnabled(!listening);
    sedtProxyPort->setEnabled(!listening);
    ActionStartUpdate();
}

void TfrmMain::ApplyViewOptions() {
    SetStayOnTop(ActionStayonTop->isChecked());
    if (!ActionShowHints->isChecked()) {
        QToolTip::hideText();
    }
}

void TfrmMain::SetStayOnTop(bool on) {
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
