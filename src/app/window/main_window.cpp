#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"

#include <varnel/version_record.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "app/window/handoff_wakeup.h"
#include "app/window/help_viewer.h"
#include "app/window/row_scroll_area.h"
#include "app/window/screen_fit.h"
#include "app/window/status_line.h"
#include "app/window/tray_icon.h"
#include "indicators/activity_log.h"
#include "indicators/indicator_box.h"
#include "service/relay_service.h"
#include "service/relay_settings.h"
#include "services/about_window.h"
#include "services/message_of_the_day.h"
#include "services/message_presenter.h"
#include "services/services_config.h"
#include "services/settings_last_motd.h"
#include "services/update_check.h"
#include "services/web_address.h"

namespace varnel {

MainWindow::MainWindow(const TLoadedSettings& settings, TWindowPresenters presenters, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui>()), m_helpFile(HelpFile::locate()) {
    m_presenters = WithDefaultPresenters(presenters, m_helpFile);

    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_activityLog = new ActivityLog(this);
    connect(m_activityLog, &ActivityLog::entryAdded, this, [this](const ActivityLog::Entry& entry) {
        // The program's own notes say their piece where they are made.
        if (entry.connection == 0) return;
        if (entry.failure) {
            showFailure(entry.statusText);
            notifyFailure(entry.event.startsWith(QLatin1String("closed")) ? QStringLiteral("connection")
                                                                          : QStringLiteral("part"),
                          entry.statusText);
        } else {
            showStatus(entry.statusText);
        }
    });
    connect(m_activityLog, &ActivityLog::countersChanged, this, [this] {
        if (m_tray != nullptr && m_activityLog->counters().partsWithErrors != m_tray->tipErrors()) {
            updateTrayTip();
        }
    });
    createActions();
    TServicesConfig services = TServicesConfig::fromBuild();
    if (presenters.SiteBaseAddress) {
        services.SiteBaseAddress = *presenters.SiteBaseAddress;
    }
    m_siteBaseAddress = services.SiteBaseAddress;
    m_lastMotd = std::make_unique<SettingsLastMOTD>();
    m_messageOfTheDay =
        std::make_unique<MessageOfTheDay>(this, *m_lastMotd, *m_presenters.Messages, services);
    m_updateCheck = std::make_unique<UpdateCheck>(this, services, *m_presenters.Messages,
                                                  [this] { aboutWindow().exec(); });
    createControls();
    createMenus();
    createTrayIcon();
    connectActions();
    adjustSize();
    move(kDefaultWindowLeft, kDefaultWindowTop);
    qApp->installEventFilter(this);
    initialize(settings);
    // Start's rule runs whenever the program is idle; the field's and the
    // state's changes are the only things it reads, so it runs on those and
    // here, before the user can act.
    updateStartEnabled();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    releaseResources();
}

// Creation: help, caption, service, settings, view options. An error ends
// it there and is shown; the window opens with what was done so far.
void MainWindow::initialize(const TLoadedSettings& settings) {
    try {
        const bool helpExists = m_helpFile.exists();
        m_ui->contentsAction->setVisible(helpExists);
        m_ui->contentsSeparator->setVisible(helpExists);
        m_ui->localAddress->setText(QStringLiteral("localhost"));
        // Without a site the services that would only lead nowhere are hidden.
        const bool hasSite = !m_siteBaseAddress.isEmpty();
        setWindowTitle(hasSite ? QStringLiteral("Varnel - ") + QUrl(m_siteBaseAddress).host()
                               : QStringLiteral("Varnel"));
        m_ui->checkForUpdateAction->setVisible(hasSite);
        m_ui->motdAction->setVisible(hasSite);
        m_service = std::make_unique<TRelayService>(m_ui->indicatorBox, ShowOptionsOf(options()));
        m_wakeup = new HandoffWakeup(m_service->Handoff(), this);
        m_service->Subscribe(*m_activityLog);
        m_service->Subscribe(*this);
        applyLoadedSettings(settings.Values);
        showLoadProblems(settings);
        m_relayBlocked = settings.RelayBlocked;
        m_tlsUnknown = settings.TlsUnknown;
        fitIntoScreen();
        if (m_ui->serverAddress->currentText().isEmpty()) {
            showStatus(QString::fromUtf8(kFirstRunGuidance));
        }
        applyViewOptions();
        applyTrayOptions();
    } catch (const std::exception& error) {
        showError(error);
    }
}

// A newsreader the listener would not serve: the log, the status line and
// a notification hear of it.
void MainWindow::showListenerNotice(const QString& kind, const std::string& message) {
    const QString text = QString::fromStdString(message);
    m_activityLog->addNote(text, true);
    showFailure(text);
    notifyFailure(kind, text);
}

void MainWindow::releaseResources() noexcept {
    delete m_tray;
    m_tray = nullptr;
    // Ends every connection; the rows go through the hand-off meanwhile.
    // The pointer is null by then, so its last events open no dialog.
    const std::unique_ptr<TRelayService> service = std::move(m_service);
    if (service) service->Stop();
    // The wake-up unhooks itself from the service's hand-off, which goes
    // with the service, before QWidget deletes its children.
    delete m_wakeup;
    m_wakeup = nullptr;
}

IndicatorBox& MainWindow::indicatorBox() {
    return *m_ui->indicatorBox;
}

void MainWindow::showStatus(const QString& text) {
    m_ui->statusLine->showRoutine(text);
}

void MainWindow::showFailure(const QString& text) {
    m_ui->statusLine->showFailure(text);
}

void MainWindow::clearStatus() {
    m_ui->statusLine->clear();
}

QString MainWindow::statusText() const {
    return m_ui->statusLine->text();
}

bool MainWindow::statusShowsFailure() const {
    return m_ui->statusLine->showsFailure();
}

void MainWindow::fitToRows() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        return;
    }
    const QList<QRect> screens = AvailableScreenAreas();
    if (screens.isEmpty()) {
        return;
    }
    // What the rows need beyond what the scroll area shows now; the scroll
    // area hides its content's changes from the layouts above it.
    m_ui->indicatorBox->layout()->invalidate();
    // The status line may have changed its height since the layouts last
    // ran: the room the rows have is measured after it.
    m_ui->mainBox->layout()->activate();
    layout()->activate();
    const int needed = m_ui->indicatorBox->sizeHint().height() - m_ui->rowScroller->viewport()->height();
    const QRect frame = frameGeometry();
    const QRect screen = ScreenHolding(frame, screens);
    const int room = screen.height() - (frame.height() - height());
    const int wanted = std::clamp(height() + needed, minimumSizeHint().height(), std::max(room, 0));
    if (wanted != height()) {
        resize(width(), wanted);
    }
    fitIntoScreen();
}

void MainWindow::fitIntoScreen() {
    FitWindowIntoScreens(*this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame is known now: the whole window goes on a screen.
    QTimer::singleShot(0, this, &MainWindow::fitIntoScreen);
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
    if (!m_quitConfirmed) {
        // The title bar's X, Alt+F4, the desktop's close: with Close to Tray
        // the program runs on behind its icon; otherwise it is a quit.
        if (option(TOption::CloseToTray) && option(TOption::KeepTrayIcon) && m_tray->isVisible()) {
            event->ignore();
            hide();
            return;
        }
        if (!confirmQuit()) {
            event->ignore();
            return;
        }
    }
    m_quitConfirmed = false;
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
    if (!m_helpFile.exists()) {
        showHelpContents();  // says that no page could be opened
        return;
    }
    for (QObject* object = target; object != nullptr; object = object->parent()) {
        const QVariant context = object->property("HelpContext");
        if (context.isValid()) {
            showHelpAt(context.toInt());
            return;
        }
        if (object == this) {
            break;
        }
    }
    showHelpAt(HelpFile::kContents);
}

void MainWindow::showHelpAt(int context) {
    if (m_presenters.ShowHelp(context)) {
        return;
    }
    // No browser: the page in a window of our own.
    if (m_helpViewer == nullptr) {
        m_helpViewer = new HelpViewer(this);
    }
    m_helpViewer->showPage(m_helpFile.path(), context);
}

void MainWindow::showError(const std::exception& error) {
    ShowStandardError(*m_presenters.Messages, this, QString::fromUtf8(error.what()));
}

AboutWindow& MainWindow::aboutWindow() {
    if (m_aboutWindow == nullptr) {
        // Without a browser the address is shown, to be copied.
        const auto openOrShow = [this](const QUrl& address) {
            if (m_presenters.OpenUrl(address)) return true;
            ShowAddressBox(m_aboutWindow, address);
            return true;
        };
        m_aboutWindow = new AboutWindow(this, kVersionRecord, m_siteBaseAddress, openOrShow);
    }
    return *m_aboutWindow;
}

}  // namespace varnel
