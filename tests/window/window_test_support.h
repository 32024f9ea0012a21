#pragma once

// What the window tests share: a settings folder of their own, presenters
// that record instead of blocking, and a free port on 127.0.0.1.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include "app/cmdline/startup_settings.h"
#include "app/window/main_window.h"
#include "app/window/tray_icon.h"
#include "indicators/activity_log.h"
#include "loopback_peer.h"
#include "motd_test_access.h"
#include "service/relay_service.h"
#include "services/message_of_the_day.h"
#include "services/message_presenter.h"
#include "settings/settings_key.h"

namespace varnel {

// The window's inner parts, which only tests reach: the listener, the rows,
// the log, the tray icon and its tip, the status line, the message of the
// day's timer and the clock that spaces notifications.
class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow& window) : m_window(window) {}

    TRelayService& service() const { return *m_window.m_service; }
    IndicatorBox& indicatorBox() const { return m_window.indicatorBox(); }
    ActivityLog& activityLog() const { return *m_window.m_activityLog; }
    // Null until File > Activity Log has opened it.
    ActivityLogWindow* activityLogWindow() const { return m_window.m_activityLogWindow; }
    QSystemTrayIcon* trayIcon() const { return &m_window.m_tray->icon(); }
    QTimer& motdTimer() const { return MessageOfTheDayTestAccess::timer(*m_window.m_messageOfTheDay); }
    void showStatus(const QString& text) const { m_window.showStatus(text); }
    QString statusText() const { return m_window.statusText(); }
    bool statusShowsFailure() const { return m_window.statusShowsFailure(); }
    const QString& trayTipText() const { return m_window.m_tray->tipText(); }
    bool isTrayIconShown() const { return m_window.m_tray->inTray(); }
    void setNotificationClock(std::function<std::chrono::steady_clock::time_point()> clock) const {
        m_window.m_notificationLimiter.setClock(std::move(clock));
    }

private:
    MainWindow& m_window;
};

}  // namespace varnel

namespace varnel::test {

inline MainWindowTestAccess Inside(MainWindow& window) {
    return MainWindowTestAccess(window);
}

// Returns once the event loop has delivered everything it held when called,
// and what that set off in turn: posted events run in the order they were
// posted, and each pass of the loop delivers the window system's events
// (a window's new size or place) too, so a second marker, posted when the
// first runs, comes after both.
inline void DeliverEventsSoFar() {
    QObject context;
    bool delivered = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            QMetaObject::invokeMethod(
                &context, [&] { delivered = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(delivered);
}

// Points the settings store at a fresh folder for the life of the object.
class TempSettings {
public:
    TempSettings() { qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit()); }
    ~TempSettings() { qunsetenv("XDG_CONFIG_HOME"); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    // Reads a stored value back through a key of its own; empty when absent.
    std::optional<std::int32_t> integer(const std::string& name) const {
        TSettingsKey key;
        if (!key.OpenKey(kVarnelKeyPath, false) || !key.ValueExists(name)) {
            return std::nullopt;
        }
        return key.ReadInteger(name);
    }
    std::optional<TByteString> string(const std::string& name) const {
        TSettingsKey key;
        if (!key.OpenKey(kVarnelKeyPath, false) || !key.ValueExists(name)) {
            return std::nullopt;
        }
        return key.ReadString(name);
    }
    void writeInteger(const std::string& name, std::int32_t value) const {
        TSettingsKey key;
        key.OpenKey(kVarnelKeyPath, true);
        key.WriteInteger(name, value);
    }
    void writeString(const std::string& name, const TByteString& value) const {
        TSettingsKey key;
        key.OpenKey(kVarnelKeyPath, true);
        key.WriteString(name, value);
    }
    // The stored address list, most recent first.
    void writeAddresses(const QStringList& addresses) const {
        TSettingsKey key;
        key.OpenKey(kVarnelKeyPath, true);
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            key.WriteString("Address" + std::to_string(i), addresses[i].toStdString());
        }
        key.WriteInteger("Addresses Saved", static_cast<std::int32_t>(addresses.size()));
    }

private:
    QTemporaryDir m_dir;
};

// Presenters that remember what they were asked to show.
struct TRecordedMessages final : MessagePresenter {
    QStringList Messages;
    QStringList Errors;
    QStringList CommandLineErrors;
    QStringList Notifications;
    QStringList RestartQuestions;
    bool RestartAnswer = false;  // Cancel
    std::vector<int> HelpContexts;
    bool HelpOpens = true;        // false: as on a desktop without a browser
    QStringList OpenedAddresses;  // asked of the browser, whether or not it opened
    // The site the window's services use; a distributor's by default.
    QString Site = QStringLiteral("https://www.varnel.example.org");

    void showMessage(QWidget*, const QString& text) override { Messages << text; }
    void showError(QWidget*, const QString& text) override { Errors << text; }

    TWindowPresenters presenters() {
        TWindowPresenters presenters;
        presenters.Messages = this;
        presenters.ShowCommandLineError = [this](QWidget*, const QString& text) {
            CommandLineErrors << text;
        };
        presenters.ShowHelp = [this](int context) {
            HelpContexts.push_back(context);
            return HelpOpens;
        };
        presenters.OpenUrl = [this](const QUrl& address) {
            OpenedAddresses << address.toString();
            return HelpOpens;
        };
        presenters.AskRestart = [this](QWidget*, const QString& question) {
            RestartQuestions << question;
            return RestartAnswer;
        };
        presenters.Notify = [this](QSystemTrayIcon*, const QString& text) { Notifications << text; };
        presenters.SiteBaseAddress = Site;
        return presenters;
    }
};

// A window with its messages recorded, made as the program's entry makes
// it: from the settings loaded with the command line's overrides on top.
// site: the build's site (empty: none); unset: a distributor's.
struct TWindowUnderTest {
    explicit TWindowUnderTest(const TCommandLineOverrides& overrides = {})
        : Window(make(overrides, nullptr)) {}
    TWindowUnderTest(const TCommandLineOverrides& overrides, const QString& site)
        : Window(make(overrides, &site)) {}
    TRecordedMessages Messages;
    std::unique_ptr<MainWindow> Window;

    std::unique_ptr<MainWindow> make(const TCommandLineOverrides& overrides, const QString* site) {
        if (site != nullptr) {
            Messages.Site = *site;
        }
        return std::make_unique<MainWindow>(LoadStartupSettings(overrides), Messages.presenters());
    }

    MainWindow* operator->() const { return Window.get(); }
    MainWindow& operator*() const { return *Window; }
};

// The window's controls and actions, by the object names they keep.
template <typename T>
T* Child(const QObject& window, const char* name) {
    auto* child = window.findChild<T*>(QLatin1String(name));
    Q_ASSERT_X(child != nullptr, "Child", name);
    return child;
}
inline QComboBox* ServerAddress(const QObject& window) {
    return Child<QComboBox>(window, "edtServerName");
}
inline QSpinBox* RemotePort(const QObject& window) {
    return Child<QSpinBox>(window, "sedtPort");
}
inline QLineEdit* LocalAddress(const QObject& window) {
    return Child<QLineEdit>(window, "edtProxyName");
}
inline QSpinBox* LocalPort(const QObject& window) {
    return Child<QSpinBox>(window, "sedtProxyPort");
}
inline QPushButton* StartButton(const QObject& window) {
    return Child<QPushButton>(window, "btnStart");
}
inline QPushButton* StopButton(const QObject& window) {
    return Child<QPushButton>(window, "btnStop");
}
inline QCheckBox* DecodeBox(const QObject& window) {
    return Child<QCheckBox>(window, "cbDecode");
}
inline QAction* Action(const QObject& window, const char* name) {
    return Child<QAction>(window, name);
}

// Bytes wait to be read; never blocks, so the GUI thread keeps serving
// hand-offs while a test polls it.
inline bool Readable(const TPeerSocket& socket) {
    pollfd entry{socket.Fd(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// A port nobody listens on right now.
inline int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts the window relaying to a news server on 127.0.0.1, newsreaders
// reaching it on a free port; the caller checks that it listens.
inline void StartRelayingTo(const MainWindow& window, int serverPort) {
    ServerAddress(window)->setEditText(QStringLiteral("127.0.0.1"));
    RemotePort(window)->setValue(serverPort);
    LocalPort(window)->setValue(FreePort());
    Action(window, "ActionStart")->trigger();
}

}  // namespace varnel::test
