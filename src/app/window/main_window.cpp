#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <varnel/version_record.h>

#include "command_line.h"
#include "handoff_wakeup.h"
#include "indicator_box.h"
#include "proxy_server.h"
#include "form_about_box.h"
#include "message_of_the_day.h"
#include "message_presenter.h"
#include "services_config.h"
#include "settings_last_motd.h"
#include "update_check.h"

namespace varnel {

TWindowPresenters DefaultWindowPresenters(const THelpFile& help) {
    TWindowPresenters presenters;
    presenters.Messages = &QtMessagePresenter();
    presenters.ShowCommandLineError = [](QWidget* parent, const QString& text) {
        // Typed text goes into it, so never rich text; the label breaks on LF.
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), shown, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    presenters.ShowHelp = [help](int context) { help.Show(context); };
    return presenters;
}

TfrmMain::TfrmMain(std::vector<std::string> args, TWindowPresenters presenters, QWidget* parent)
    : QMainWindow(parent),
      FArgs(std::move(args)),
      FHelpFile(THelpFile::Locate()) {
    const TWindowPresenters defaults = DefaultWindowPresenters(FHelpFile);
    FPresenters.Messages = presenters.Messages != nullptr ? presenters.Messages : defaults.Messages;
    FPresenters.ShowCommandLineError =
        presenters.ShowCommandLineError ? presenters.ShowCommandLineError : defaults.ShowCommandLineError;
    FPresenters.ShowHelp = presenters.ShowHelp ? presenters.ShowHelp : defaults.ShowHelp;

    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FWakeup = new THandoffWakeup(FHandoff, this);
    CreateActions();
    const TServicesConfig services = TServicesConfig::FromBuild();
    FLastMOTD = std::make_unique<TSettingsLastMOTD>();
    FMessageOfTheDay = std::make_unique<TMessageOfTheDay>(this, *FLastMOTD, *FPresenters.Messages, services);
    TimerMOTD = &FMessageOfTheDay->TimerMOTD;
    FUpdateCheck = std::make_unique<TUpdateCheck>(services, *FPresenters.Messages, [this] {
        CreateAboutBox().exec();
    });
    CreateControls();
    CreateMenus();
    ConnectHandlers();
    move(153, 118);
    qApp->installEventFilter(this);
    FormCreate();
    // Start's rule runs whenever the program is idle; the field's and the
    // state's changes are the only things it reads, so it runs on those and
    // here, before the user can act.
    ActionStartUpdate();
}

TfrmMain::~TfrmMain() {
    qApp->removeEventFilter(this);
    FormDestroy();
    // The wake-up unhooks itself from FHandoff, a member that is gone by the
    // time QWidget deletes its children.
    delete FWakeup;
    FWakeup = nullptr;
}

void TfrmMain::FormCreate() {
    try {
        const bool helpExists = FHelpFile.Exists();
        ActionContents->setVisible(helpExists);
        ContentsSep->setVisible(helpExists);
        edtProxyName->setText(QStringLiteral("localhost"));
        setWindowTitle(QStringLiteral("Varnel - ") + QUrl(QString::fromLatin1(SiteBaseAddress)).host());
        FProxyServer = std::make_unique<TProxyServer>(FHandoff, pnlProgressBarBox, FIndicatorOptions);
        LoadSettings();
        ApplyViewOptions();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TfrmMain::FormShow() {
    if (ActionAutoStart->isChecked()) {
        ExecuteStart();
    }
}

void TfrmMain::FormDestroy() noexcept {
    if (FTrayIconShown && FTrayIcon != nullptr) {
        FTrayIcon->hide();
    }
    delete FTrayIcon;
    FTrayIcon = nullptr;
    FTrayIconShown = false;
    // Ends every connection; the rows go through the hand-off meanwhile.
    FProxyServer.reset();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Coming back from the tray shows the window again; only the first
    // showing is the one that starts listening.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    try {
        SaveWindowState();
    } catch (const std::exception& error) {
        ShowError(error);
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)) {
        ApplicationEvents1Minimize();
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: decide on the type first.
    const bool toolTip = event->type() == QEvent::ToolTip;
    const bool help = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1;
    if (!toolTip && !help) {
        return false;
    }
    bool ours = false;  // this window, its controls, its menus and dialogs
    for (QObject* object = watched; object != nullptr && !ours; object = object->parent()) {
        ours = object == this;
    }
    if (!ours) {
        return false;
    }
    if (toolTip) {
        return !ActionShowHints->isChecked();
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    ShowHelpFor(menu != nullptr ? static_cast<QObject*>(menu->activeAction()) : watched);
    return true;
}

void TfrmMain::ShowHelpFor(QObject* target) {
    if (!FHelpFile.Exists()) {
        return;
    }
    for (QObject* object = target; object != nullptr; object = object->parent()) {
        const QVariant context = object->property("HelpContext");
        if (context.isValid()) {
            FPresenters.ShowHelp(context.toInt());
            return;
        }
        if (object == this) {
            break;
        }
    }
    FPresenters.ShowHelp(THelpFile::kContents);
}

void TfrmMain::ShowError(const std::exception& error) {
    ShowStandardError(*FPresenters.Messages, this, QString::fromUtf8(error.what()));
}

TFormAboutBox& TfrmMain::CreateAboutBox() {
    if (FAboutBox == nullptr) {
        FAboutBox = new TFormAboutBox(this);
        FAboutBox->setObjectName(QStringLiteral("FormAboutBox"));
    }
    return *FAboutBox;
}

}  // namespace varnel
