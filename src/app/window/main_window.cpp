#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"

#include <varnel/version_record.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "app/window/handoff_wakeup.h"
#include "indicators/activity_log.h"
#include "indicators/indicator_box.h"
#include "relay/listener.h"
#include "services/about_window.h"
#include "services/message_of_the_day.h"
#include "services/message_presenter.h"
#include "services/services_config.h"
#include "services/settings_last_motd.h"
#include "services/update_check.h"
#include "services/web_address.h"

namespace varnel {

TWindowPresenters DefaultWindowPresenters(const THelpFile& help) {
    TWindowPresenters presenters;
    presenters.Messages = &QtMessagePresenter();
    presenters.ShowCommandLineError = [](QWidget* parent, const QString& text) {
        CommandLineErrorBox(parent, text)->exec();
    };
    presenters.ShowHelp = [help](int context) { return help.Show(context); };
    return presenters;
}

std::unique_ptr<QMessageBox> CommandLineErrorBox(QWidget* parent, const QString& text) {
    // Typed text goes into it, so never rich text; the label breaks on LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype usageAt = shown.indexOf(QStringLiteral("\n\nUsage: "));
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Error"),
                                      usageAt < 0 ? shown : shown.left(usageAt), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (usageAt >= 0) {
        box->setInformativeText(shown.mid(usageAt + 2));
        if (auto* usage = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            usage->setTextFormat(Qt::PlainText);
            usage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            usage->setWordWrap(false);
        }
    }
    return box;
}

MainWindow::MainWindow(std::vector<std::string> args, TWindowPresenters presenters, QWidget* parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui>()),
      m_args(std::move(args)),
      m_helpFile(THelpFile::Locate()) {
    const TWindowPresenters defaults = DefaultWindowPresenters(m_helpFile);
    m_presenters.Messages = presenters.Messages != nullptr ? presenters.Messages : defaults.Messages;
    m_presenters.ShowCommandLineError =
        presenters.ShowCommandLineError ? presenters.ShowCommandLineError : defaults.ShowCommandLineError;
    m_presenters.ShowHelp = presenters.ShowHelp ? presenters.ShowHelp : defaults.ShowHelp;

    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_wakeup = new THandoffWakeup(m_handoff, this);
    m_activityLog = new ActivityLog(this);
    connect(m_activityLog, &ActivityLog::entryAdded, this,
            [this](const ActivityLog::Entry& entry) { showStatus(entry.statusText); });
    connect(m_activityLog, &ActivityLog::countersChanged, this, [this] {
        if (m_activityLog->counters().partsWithErrors != m_trayTipErrors) updateTrayTip();
    });
    createActions();
    TServicesConfig services = TServicesConfig::FromBuild();
    if (presenters.SiteBaseAddress) {
        services.SiteBaseAddress = *presenters.SiteBaseAddress;
    }
    m_siteBaseAddress = services.SiteBaseAddress;
    m_lastMotd = std::make_unique<TSettingsLastMOTD>();
    m_messageOfTheDay =
        std::make_unique<TMessageOfTheDay>(this, *m_lastMotd, *m_presenters.Messages, services);
    m_updateCheck =
        std::make_unique<TUpdateCheck>(services, *m_presenters.Messages, [this] { aboutWindow().exec(); });
    createControls();
    createMenus();
    createTrayIcon();
    connectActions();
    move(kDefaultWindowLeft, kDefaultWindowTop);
    qApp->installEventFilter(this);
    initialize();
    // Start's rule runs whenever the program is idle; the field's and the
    // state's changes are the only things it reads, so it runs on those and
    // here, before the user can act.
    updateStartEnabled();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    releaseResources();
    // The wake-up unhooks itself from m_handoff, a member that is gone by the
    // time QWidget deletes its children.
    delete m_wakeup;
    m_wakeup = nullptr;
}

// Creation: help, caption, listener, settings, view options. An error ends
// it there and is shown; the window opens with what was done so far.
void MainWindow::initialize() {
    try {
        const bool helpExists = m_helpFile.Exists();
        m_ui->contentsAction->setVisible(helpExists);
        m_ui->contentsSeparator->setVisible(helpExists);
        m_ui->localAddress->setText(QStringLiteral("localhost"));
        // Without a site the services that would only lead nowhere are hidden.
        const bool hasSite = !m_siteBaseAddress.isEmpty();
        setWindowTitle(hasSite ? QStringLiteral("Varnel - ") + QUrl(m_siteBaseAddress).host()
                               : QStringLiteral("Varnel"));
        m_ui->checkForUpdateAction->setVisible(hasSite);
        m_ui->motdAction->setVisible(hasSite);
        m_listener =
            std::make_unique<TListener>(m_handoff, m_ui->indicatorBox, m_indicatorOptions, m_activityLog);
        m_listener->SetRefusalHandler([this](const std::string& peer) {
            const QString text = QString::fromStdString(RefusedPeerMessage(peer));
            QMetaObject::invokeMethod(
                this, [this, text] { showStatus(text); }, Qt::QueuedConnection);
        });
        m_listener->SetLimitHandler([this](const std::string& message) {
            const QString text = QString::fromStdString(message);
            QMetaObject::invokeMethod(
                this, [this, text] { showStatus(text); }, Qt::QueuedConnection);
        });
        loadSettings();
        if (m_ui->serverAddress->currentText().isEmpty()) {
            showStatus(QString::fromUtf8(kFirstRunGuidance));
        }
        applyViewOptions();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void MainWindow::releaseResources() noexcept {
    if (m_trayIcon != nullptr) {
        m_trayIcon->hide();
    }
    delete m_trayIcon;
    m_trayIcon = nullptr;
    m_trayIconShown = false;
    // Ends every connection; the rows go through the hand-off meanwhile.
    m_listener.reset();
}

TIndicatorBox& MainWindow::indicatorBox() {
    return *m_ui->indicatorBox;
}

QTimer& MainWindow::motdTimer() {
    return m_messageOfTheDay->TimerMOTD;
}

void MainWindow::showStatus(const QString& text) {
    m_statusText = text;
    QLabel* line = m_ui->statusLine;
    const QMargins margins = line->contentsMargins();
    const int room = line->width() - margins.left() - margins.right();
    const QString shown = line->fontMetrics().elidedText(text, Qt::ElideRight, room);
    line->setText(shown);
    // As rich text that says exactly the plain text: names in it come from
    // articles and servers.
    line->setToolTip(shown == text ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    line->setVisible(!text.isEmpty());
}

QString MainWindow::statusText() const {
    return m_statusText;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Coming back from the tray shows the window again; only the first
    // showing is the one that starts listening (Auto Start).
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (option(TOption::AutoStart)) {
            startIfEnabled();
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    try {
        saveWindowState();
    } catch (const std::exception& error) {
        showError(error);
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A hidden window is in the tray already: the window system's late word
    // that it was minimized must not send it there again once restored.
    if (event->type() == QEvent::WindowStateChange && isVisible() && (windowState() & Qt::WindowMinimized) &&
        !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)) {
        minimizeToTray();
    }
}

// Enter where no control takes it presses the default button, as on a
// dialog: Start while stopped, Stop while listening.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (m_ui->stopAction->isEnabled()) {
            m_ui->stopAction->trigger();
        } else {
            startIfEnabled();
        }
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: decide on the type first.
    const bool toolTip = event->type() == QEvent::ToolTip;
    const bool help =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1;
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
        return !option(TOption::ShowHints);
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    showHelpFor(menu != nullptr ? static_cast<QObject*>(menu->activeAction()) : watched);
    return true;
}

void MainWindow::showHelpFor(QObject* target) {
    if (!m_helpFile.Exists()) {
        return;
    }
    for (QObject* object = target; object != nullptr; object = object->parent()) {
        const QVariant context = object->property("HelpContext");
        if (context.isValid()) {
            m_presenters.ShowHelp(context.toInt());
            return;
        }
        if (object == this) {
            break;
        }
    }
    m_presenters.ShowHelp(THelpFile::kContents);
}

void MainWindow::showError(const std::exception& error) {
    ShowStandardError(*m_presenters.Messages, this, QString::fromUtf8(error.what()));
}

AboutWindow& MainWindow::aboutWindow() {
    if (m_aboutWindow == nullptr) {
        m_aboutWindow = new AboutWindow(this, kVersionRecord, m_siteBaseAddress, DesktopUrlOpener());
    }
    return *m_aboutWindow;
}

}  // namespace varnel
