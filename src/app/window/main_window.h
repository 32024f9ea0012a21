#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/window/help_file.h"
#include "app/window/notification_limiter.h"
#include "app/window/window_presenters.h"
#include "relay/connection_event.h"
#include "relay/tls_client.h"
#include "settings/settings_operations.h"
#include "settings/settings_values.h"

class QMenu;

namespace varnel {

struct TCommandLineOverrides;
struct TCommandLineResult;
class AboutWindow;
class ActivityLog;
class ActivityLogWindow;
class HandoffWakeup;
class HelpViewer;
class MessageOfTheDay;
class MessagePresenter;
class IndicatorBox;
class TRelayService;
class SettingsLastMOTD;
class TrayIcon;
class UpdateCheck;

// What the status line says while no server address is known.
inline constexpr const char* kFirstRunGuidance = "Type your news server's address, then Start.";

// The program's window: a face over the relay service, which it owns with
// the row box the service's rows go in, the tray icon and every action. It
// starts and stops the service, applies the options and trusts
// certificates through it, and presents the events the service gives it.
// What is not view has a home of its own beside it: the presenters, the
// captions, the placement, the tray icon, the notification limiter.
// Created by the program entry (or a test), which parses the command line,
// loads the settings and hands them over, and which also destroys it;
// destroying it frees the service, which ends every connection and removes
// every row.
//
// Its controls and actions are private; they keep the object names they are
// known by ("edtServerName", "ActionStart", ...), which is how tests find
// them.
class MainWindow final : public QMainWindow, private TConnectionEventSink {
    Q_OBJECT
public:
    // settings: as loaded at start-up, the command line's overrides on top;
    // the problems loading them met are shown.
    explicit MainWindow(const TLoadedSettings& settings, TWindowPresenters presenters = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool option(TOption option) const;
    bool isListening() const;

    // Start-up creates the About window hidden, once; About shows it.
    AboutWindow& aboutWindow();

public slots:
    // The actions' handlers.
    void start();  // startListening, then the message of the day is armed
    void stop();   // stopListening, then the message of the day is disarmed
    void exitProgram();
    void showAbout();
    void showHelpContents();
    void checkForUpdate();
    void showActivityLog();
    // Options > Fill Servers…: the dialog, window-modal; OK stores the list
    // and the next Start takes it.
    void showFillServers();
    // File > Save Log…: asks where, then saveLog.
    void saveLogAs();
    // The log's text into `path`; false, and the error shown, when it failed.
    bool saveLog(const QString& path);
    // The tray icon's click or double click, or its menu's "Show Varnel":
    // the window comes back, as it was, in front.
    void restoreFromTray();
    // A second start of the program asked for the window.
    void bringToFront();
    // A second start's arguments, as the entry parsed them: the window
    // comes to the front and they are applied as if typed. While listening,
    // a server, port, TLS or CA file that differs from what the listener
    // took needs it started again, which closes every connection: with
    // newsreaders connected the user is asked first, and Cancel keeps them
    // and puts the fields back. An error in them shows the command line's
    // error box and changes nothing.
    void applySecondStart(const QStringList& arguments, const TCommandLineResult& parsed);
    // SIGTERM or SIGINT: as Exit, without the question.
    void quitNow();

signals:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Ui;
    // Tests reach the inner parts (service, rows, log, timers, the tray
    // tip, the status line) through it.
    friend class MainWindowTestAccess;

    // The line under the controls: the latest thing worth telling the user.
    // Routine news shows only while no failure does; a failure stays until
    // the next one or until the user clicks it away (StatusLine).
    QString statusText() const;
    bool statusShowsFailure() const;
    void showStatus(const QString& text);
    void showFailure(const QString& text);
    void clearStatus();
    IndicatorBox& indicatorBox();

    void createActions();
    QMenu* createAttachmentsMenu(QMenu* parent);
    void createControls();
    void createMenus();
    void connectActions();
    void initialize(const TLoadedSettings& settings);
    void showListenerNotice(const QString& kind, const std::string& message);
    void releaseResources() noexcept;

    // The window as the settings store sees it.
    void showLoadProblems(const TLoadedSettings& loaded);
    TStoredSettings currentSettings() const;
    void applyLoadedSettings(const TStoredSettings& settings);
    void saveOptions();
    void saveConnectionSettings();
    void saveWindowState();

    // Throws "No server to connect to", or the listener's error.
    void startListening();
    void stopListening() noexcept;
    void applyOverrides(const TCommandLineOverrides& given);
    void restoreConnectionFields(const TStoredSettings& settings);
    void applyRecentAddresses(const QStringList& entries, const QString& text, int selected);
    void setListeningState(bool listening);
    void updateStartEnabled();
    void startIfEnabled();

    void optionToggled(TOption option);
    TOptionSet options() const;
    void applyViewOptions();
    void setStayOnTop(bool on);
    void applyConnectionOptions();
    void tlsToggled();

    // The window's own part of the connections' events: a relay that could
    // not reach its server (the reason reaches the status line through the
    // activity log, which subscribes to the same events), and the
    // listener's notices.
    void ConnectionEvent(const TConnectionEvent& event) override;
    // A certificate the user could trust gets its dialog (one per server at
    // a time).
    void showConnectFailure(const TConnectFailure& failure);
    void trustCertificate(const std::string& place, const std::string& fingerprint);

    // The window's height follows the rows, as far as its screen allows.
    void fitToRows();
    // A stored position from another screen setup comes back on a screen.
    void fitIntoScreen();

    void createTrayIcon();
    void minimizeToTray();
    void updateTrayTip();

    // False when the user would rather not quit: asked only while
    // newsreaders are connected and Ask Before Quitting is on.
    bool confirmQuit();
    // Keep Tray Icon: the icon shows for the whole run.
    void applyTrayOptions();
    // A desktop notification, at most one a minute for each kind of
    // trouble, with Notify on Errors on.
    void notifyFailure(const QString& kind, const QString& text);

    void showError(const std::exception& error);
    void showHelpFor(QObject* target);
    // In the browser, or in the window's own help viewer when none starts.
    void showHelpAt(int context);

    std::unique_ptr<Ui> m_ui;
    TWindowPresenters m_presenters;
    HelpFile m_helpFile;
    // Drains the service's hand-off from the event loop; goes before it.
    HandoffWakeup* m_wakeup = nullptr;
    // Subscribed to the service, which reports to it; a child, so it outlives it.
    ActivityLog* m_activityLog = nullptr;
    ActivityLogWindow* m_activityLogWindow = nullptr;
    // Every connection's events come on this thread: to the rows, the log
    // and the window, in that order.
    std::unique_ptr<TRelayService> m_service;
    // As loaded (stored or from the command line); taken at Start.
    TByteString m_tlsCaFile;
    // As loaded, or as the fill servers' dialog last stored them; taken at Start.
    std::vector<TFillServer> m_fillServers;
    // Set by hand in the store only; the window keeps what it loaded.
    int m_idleMinutes = kDefaultIdleMinutes;
    // The stored TLS settings could not be read: Start stays disabled, so
    // nothing reaches the server in plain text by mistake.
    bool m_relayBlocked = false;
    // Whether TLS is on could not be read: Start waits until the user has
    // set the TLS box (or a later start's command line says which).
    bool m_tlsUnknown = false;
    std::unique_ptr<SettingsLastMOTD> m_lastMotd;
    std::unique_ptr<MessageOfTheDay> m_messageOfTheDay;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    AboutWindow* m_aboutWindow = nullptr;
    HelpViewer* m_helpViewer = nullptr;  // made when first needed
    TrayIcon* m_tray = nullptr;
    bool m_shownOnce = false;
    bool m_quitConfirmed = false;  // Exit asked already; the close that follows quits
    NotificationLimiter m_notificationLimiter;
    QString m_siteBaseAddress;  // empty: a build without a site
};

}  // namespace varnel
