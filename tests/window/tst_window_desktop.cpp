// The window as a desktop program: failures that stay on the status line,
// the log of what the program did, the question before quitting, a second
// start's arguments, and the tray options. Real listener, real sockets on
// 127.0.0.1, real settings file.
#include <QAction>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <vector>

#include "app/window/quit_signals.h"
#include "app/window/window_mode.h"
#include "indicators/activity_log.h"
#include "indicators/activity_log_window.h"
#include "indicators/indicator_box.h"
#include "loopback_peer.h"
#include "service/relay_service.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

// The desktop's notification service, as far as the window uses it: each
// call's summary and body.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList Calls;  // "app: summary: body"

public slots:
    // The bus calls the slot by the service's own method name.
    // NOLINTNEXTLINE(readability-identifier-naming)
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        // Only the app name, summary and body go into the record; the other arguments are taken so
        // that the slot's parameter list matches the call the bus delivers, and are then dropped.
        Q_UNUSED(replacesId);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        // The record joins app name, summary and body with ": ". A call whose summary repeats the
        // app name therefore reads "Varnel: Varnel: …", as the bus test below expects.
        Calls << appName + QStringLiteral(": ") + summary + QStringLiteral(": ") + body;
        // The count after appending serves as the notification id, so the first call returns 1,
        // the second 2, and no call returns 0.
        return static_cast<uint>(Calls.size());
    }
};
using namespace std::chrono_literals;

// QTest runs each private slot as one test case. A slot ending in _data supplies the rows for the
// slot of the same name without that suffix, which reads them back with QFETCH.
class TestWindowDesktop : public QObject {
    Q_OBJECT
private slots:
    void failureStaysUntilTheNextOrAClick();
    void logSaysWhatTheProgramDid();
    void quitAsksWhileNewsreadersAreConnected_data();
    void quitAsksWhileNewsreadersAreConnected();
    void secondStartsArgumentsAreApplied();
    void secondStartsErrorChangesNothing();
    void secondStartAsksBeforeClosingNewsreaders_data();
    void secondStartAsksBeforeClosingNewsreaders();
    void keepTrayIconIsStoredAndGuardsCloseToTray();
    void quitSignalWithRelaysRunningClosesAsExitDoes();
    void listenerTroubleIsLoggedShownAndNotified_data();
    void listenerTroubleIsLoggedShownAndNotified();
    void notificationGoesToTheDesktopsService();
};

namespace {

// Builds one connection event and hands it straight to the window's activity log, with no relay
// traffic behind it. The payload starts as an opened event. Closed swaps in a closed event
// carrying reason, and BlockChecked swaps in the check. Any other kind stays opened, and result
// and reason matter only for their own kind.
void Report(MainWindow& window, TConnectionEventKind kind, int connection,
            TBlockResult result = TBlockResult::Correct, const std::string& reason = {}) {
    TBlockCheck check;
    check.Result = result;
    // A fixed file and part 1 of 2, so every failure text built from a check reads "broken.bin
    // (1/2)".
    check.FileName = "broken.bin";
    check.Part = 1;
    check.Total = 2;
    TConnectionEvent event{
        .Connection = connection, .Time = std::chrono::system_clock::now(), .Payload = TOpenedEvent{}};
    if (kind == TConnectionEventKind::Closed) event.Payload = TClosedEvent{reason};
    if (kind == TConnectionEventKind::BlockChecked) event.Payload = TBlockCheckedEvent{check};
    Inside(window).activityLog().ConnectionEvent(event);
}

// As the entry passes on what a later start handed over.
void SecondStart(MainWindow& window, const QStringList& arguments) {
    // Both the raw list and its parse result are passed, so the window can quote the text as given
    // in an error, as in "/rport:0".
    window.applySecondStart(arguments, ParseArguments(arguments));
}

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it; empty Address when none could be started.
class PrivateSessionBus {
public:
    // --print-address makes the daemon write its bus address as one line on stdout. If the process
    // does not start within 10 seconds, Address stays empty. If it starts but no line ever
    // arrives, readLine yields nothing and Address is still empty.
    PrivateSessionBus() {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(10000)) return;
        // The empty body only waits: it keeps going while no complete line is buffered and more
        // output arrived within 10 seconds, so a partial line does not end it.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        // trimmed drops the newline that ends the printed address.
        Address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Ending the daemon here, and waiting up to 10 seconds, keeps the bus from outliving the test
    // that made it.
    ~PrivateSessionBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
    // Copying is deleted, so exactly one object owns the daemon process and ends it.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when no daemon address was read; the bus test checks this and skips.
    QString Address;

private:
    QProcess m_daemon;
};

// A connection to that bus, closed with the object.
class BusConnection {
public:
    // The connection is registered under name, and the destructor disconnects by that same name.
    // Two live BusConnections therefore need different names, as the service side and window side
    // have.
    BusConnection(const QString& address, const QString& name)
        : Bus(QDBusConnection::connectToBus(address, name)), m_name(name) {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // If the address is unusable this holds an unconnected connection; isConnected tells which.
    QDBusConnection Bus;

private:
    QString m_name;
};

// The server side of the loopback peer: greets once, then answers each CRLF-ended line with a 500
// reply. It stops when ReadUntil returns empty, on a 10 second silence or a close. Tests read the
// greeting to know a newsreader reached the server, and the 500 to know a kept connection still
// relays.
void QuietServer(TPeerSocket& socket) {
    socket.SendAll("200 loopback news server ready\r\n");
    while (!socket.ReadUntil("\r\n", 10s).empty()) {
        socket.SendAll("500 what?\r\n");
    }
}

}  // namespace

void TestWindowDesktop::failureStaysUntilTheNextOrAClick() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    // Waiting for the window to be exposed makes the later isVisible checks on its children
    // meaningful.
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    Report(*window, TConnectionEventKind::Opened, 7);
    QCOMPARE(Inside(*window).statusText(), QStringLiteral("Connection 7 opened"));
    // A CRC mismatch is a failure, so it takes the status line and the failure icon.
    Report(*window, TConnectionEventKind::BlockChecked, 7, TBlockResult::CrcMismatch);
    const QString failure = Inside(*window).statusText();
    QVERIFY2(failure.startsWith(QStringLiteral("Connection 7: broken.bin (1/2): CRC mismatch")),
             qPrintable(failure));
    QVERIFY(Inside(*window).statusShowsFailure());
    QVERIFY(Child<QLabel>(*window, "statusIcon")->isVisible());
    // Routine news does not push the failure away: the row is gone, the
    // failure is still there to read.
    Report(*window, TConnectionEventKind::Closed, 7);
    // Without a failure held, an opened event would replace the line, as the first Report showed
    // with connection 7.
    Report(*window, TConnectionEventKind::Opened, 8);
    QCOMPARE(Inside(*window).statusText(), failure);
    // The next failure takes its place.
    Report(*window, TConnectionEventKind::Closed, 8, TBlockResult::Correct,
           "connection refused by news server");
    // A close with a reason counts as a failure, so it replaces the held one rather than being
    // held back.
    QCOMPARE(Inside(*window).statusText(),
             QStringLiteral("Connection 8 closed: connection refused by news server"));
    // A click puts it away, and the window closes up under it; routine
    // news shows again.
    DeliverEventsSoFar();
    // Both heights are read after pending events are delivered, so the layout already includes the
    // shown status line.
    const int withLine = window->height();
    const int lineHeight = Child<QWidget>(*window, "statusBox")->height();
    QTest::mouseClick(Child<QWidget>(*window, "statusBox"), Qt::LeftButton);
    QVERIFY(!Inside(*window).statusShowsFailure());
    QVERIFY(!Child<QWidget>(*window, "statusBox")->isVisible());
    // Polled because the window shrinks through later event processing. It must lose at least the
    // status box's own height.
    QTRY_VERIFY(window->height() <= withLine - lineHeight);
    Report(*window, TConnectionEventKind::Opened, 9);
    QCOMPARE(Inside(*window).statusText(), QStringLiteral("Connection 9 opened"));
}

void TestWindowDesktop::logSaysWhatTheProgramDid() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    // No remote port is typed. The expected listening line still shows 563, so turning TLS on
    // supplies that port.
    ServerAddress(*window)->setEditText(QStringLiteral("news.example.net"));
    Action(*window, "ActionUseTls")->trigger();
    // A port found free so the listener can bind on 127.0.0.1.
    const int port = FreePort();
    LocalPort(*window)->setValue(port);
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    const QString listening =
        QStringLiteral("Listening on 127.0.0.1:%1, relaying to news.example.net:563 (TLS)").arg(port);
    QCOMPARE(Inside(*window).statusText(), listening);
    Report(*window, TConnectionEventKind::BlockChecked, 3, TBlockResult::SizeMismatch);
    Action(*window, "ActionStop")->trigger();
    // Stop still reaches the log as the "Stopped" entry checked below.
    QCOMPARE(Inside(*window).statusText(), QString());  // Stop clears the line

    Action(*window, "ActionActivityLog")->trigger();
    ActivityLogWindow* log = Inside(*window).activityLogWindow();
    const QStringList lines = log->logText().split(QLatin1Char('\n'));
    // Three entries: listening, the size mismatch and Stopped. Splitting on '\n' gives exactly
    // three, so the shown text has no trailing newline.
    QCOMPARE(lines.size(), 3);
    // Each entry's event text follows two spaces, so endsWith with the two spaces checks the
    // separator and the whole text together.
    QVERIFY2(lines[0].endsWith(QStringLiteral("  ") + listening), qPrintable(lines[0]));
    QVERIFY(lines[1].contains(QStringLiteral("Connection 3: broken.bin (1/2): size mismatch")));
    QVERIFY(lines[2].endsWith(QStringLiteral("  Stopped")));
    // Only the size-mismatch entry is drawn as a failure; the listening entry is not.
    QVERIFY(!log->lineShownAsFailure(0));
    QVERIFY(log->lineShownAsFailure(1));

    // Saved as plain text, one entry a line.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    QVERIFY(window->saveLog(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // Three newlines for three entries: in the saved file the last line ends with one too, unlike
    // the shown text.
    QCOMPARE(text.count(QLatin1Char('\n')), 3);
    QVERIFY(text.contains(QStringLiteral("Connection 3: broken.bin (1/2): size mismatch")));
    // Saving into a folder that does not exist returns false and reports one error; the earlier
    // successful save reported none.
    QVERIFY(!window->saveLog(folder.filePath(QStringLiteral("no/such/folder/log.txt"))));
    QCOMPARE(window.Messages.Errors.size(), 1);

    // Esc closes it, as Ctrl+W does.
    log->show();
    QVERIFY(QTest::qWaitForWindowExposed(log));
    QTest::keyClick(log, Qt::Key_Escape);
    QVERIFY(!log->isVisible());
    log->show();
    QTest::keyClick(log, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!log->isVisible());
}

void TestWindowDesktop::quitAsksWhileNewsreadersAreConnected_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("dontAskAgain");
    // With nobody connected the answer columns are never consulted; quit is true only because the
    // window is expected to close.
    QTest::newRow("nobody connected: no question") << false << true << false;
    QTest::newRow("Cancel keeps everything running") << true << false << false;
    QTest::newRow("Quit") << true << true << false;
    QTest::newRow("Quit, and don't ask again") << true << true << true;
}

void TestWindowDesktop::quitAsksWhileNewsreadersAreConnected() {
    QFETCH(bool, connected);
    QFETCH(bool, quit);
    QFETCH(bool, dontAskAgain);
    TempSettings settings;
    TLoopbackNewsServer server(QuietServer);
    TWindowUnderTest window;
    QStringList questions;
    TWindowPresenters presenters = window.Messages.presenters();
    // Records each question and answers from the row, so the test sees both the text asked and the
    // effect of the answer.
    presenters.AskQuit = [&](QWidget*, const QString& question) {
        questions << question;
        return TQuitAnswer{quit, dontAskAgain};
    };
    // Replaces the default window with one built on these presenters, again from the temporary
    // settings. This has to happen before show so the question goes through the lambda.
    window.Window = std::make_unique<MainWindow>(LoadStartupSettings({}), presenters);
    window->show();
    StartRelayingTo(*window, server.Port());
    QVERIFY(Inside(*window).service().Listening());
    std::vector<TPeerSocket> clients;
    if (connected) {
        for (int i = 0; i < 2; ++i) {
            clients.push_back(TPeerSocket::Connect(Inside(*window).service().ListeningPort()));
        }
        // Polled because connections are accepted asynchronously; both must count before the close
        // is tried.
        QTRY_COMPARE(Inside(*window).service().OpenConnectionCount(), 2);
    }
    QSignalSpy closed(window.Window.get(), &MainWindow::closed);
    // The question's count comes from the open connections: two clients make "2 newsreaders".
    window->close();  // the title bar's X
    QCOMPARE(questions, connected ? QStringList{QStringLiteral("2 newsreaders are connected. Quit anyway?")}
                                  : QStringList());
    QCOMPARE(closed.size(), quit ? 1 : 0);
    QVERIFY(Inside(*window).service().Listening());  // until the window goes, or Exit stops it
    // Answering "don't ask again" unchecks Ask Before Quit and stores 0 for it, whether or not the
    // window then quits.
    QCOMPARE(Action(*window, "ActionAskBeforeQuit")->isChecked(), !dontAskAgain);
    if (dontAskAgain) {
        QCOMPARE(settings.integer("Ask Before Quit"), std::optional<std::int32_t>(0));
    }
    // Only after a Cancel is the window still up to try Exit. Exit asks and is cancelled again, so
    // a second question appears while listening and visibility stay.
    if (!quit) {
        // Exit asks the same question.
        Action(*window, "ActionExit")->trigger();
        QCOMPARE(questions.size(), 2);
        QVERIFY(Inside(*window).service().Listening());
        QVERIFY(window->isVisible());
    }
}

void TestWindowDesktop::secondStartsArgumentsAreApplied() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    // Nothing listens on this free port; the test only needs the relay to be listening before the
    // second start.
    StartRelayingTo(*window, FreePort());
    QVERIFY(Inside(*window).service().Listening());
    const int localPort = FreePort();
    SecondStart(*window, {QStringLiteral("/address:news.other.test"), QStringLiteral("/rport:563"),
                          QStringLiteral("/lport:%1").arg(localPort)});
    // As if typed, and started again, since it was listening.
    QVERIFY(Inside(*window).service().Listening());
    // The listener now runs on the port given by /lport, because it was listening when the
    // arguments came.
    QCOMPARE(Inside(*window).service().ListeningPort(), localPort);
    QCOMPARE(Inside(*window).service().ConnectionSettings().RemoteAddress, "news.other.test");
    QCOMPARE(Inside(*window).service().ConnectionSettings().RemotePort, 563);
    QCOMPARE(ServerAddress(*window)->currentText(), QStringLiteral("news.other.test"));
    QVERIFY(window.Messages.CommandLineErrors.isEmpty());
}

void TestWindowDesktop::secondStartsErrorChangesNothing() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    // /rport:0 is rejected, and /address in the same start is not applied either: the field still
    // shows news1.
    SecondStart(*window, {QStringLiteral("/address:news.other.test"), QStringLiteral("/rport:0")});
    QCOMPARE(window.Messages.CommandLineErrors.size(), 1);
    QVERIFY(window.Messages.CommandLineErrors.front().startsWith(
        QStringLiteral("Invalid remote port number: /rport:0")));
    QCOMPARE(ServerAddress(*window)->currentText(), QStringLiteral("news1"));
    QVERIFY(window->isVisible());  // the running window stays
}

void TestWindowDesktop::secondStartAsksBeforeClosingNewsreaders_data() {
    QTest::addColumn<int>("connected");
    QTest::addColumn<bool>("newPort");  // a Varnel port other than the running one
    QTest::addColumn<bool>("restart");  // the answer, when asked
    // The restart column matters only where a question is asked, that is, with someone connected
    // and a new port.
    QTest::newRow("nobody connected: applied at once") << 0 << true << false;
    QTest::newRow("Cancel keeps the newsreaders and the port") << 2 << true << false;
    QTest::newRow("Restart closes them") << 2 << true << true;
    QTest::newRow("one newsreader, Restart") << 1 << true << true;
    QTest::newRow("the running settings again: nothing to ask") << 2 << false << false;
}

// A second start that would need a new listener asks before it closes
// anyone's connection; what it does not need, it never closes.
void TestWindowDesktop::secondStartAsksBeforeClosingNewsreaders() {
    QFETCH(int, connected);
    QFETCH(bool, newPort);
    QFETCH(bool, restart);
    TempSettings settings;
    TLoopbackNewsServer server(QuietServer);
    TWindowUnderTest window;
    // Preset answer to the restart question; it is read only if the window asks.
    window.Messages.RestartAnswer = restart;
    window->show();
    StartRelayingTo(*window, server.Port());
    TRelayService& service = Inside(*window).service();
    QVERIFY(service.Listening());
    const int runningPort = service.ListeningPort();
    std::vector<TPeerSocket> clients;
    for (int i = 0; i < connected; ++i) {
        clients.push_back(TPeerSocket::Connect(runningPort));
        // Reading the greeting proves each newsreader is relayed through to the server before the
        // second start arrives.
        QCOMPARE(clients.back().ReadUntil("\r\n"), std::string("200 loopback news server ready\r\n"));
    }
    QTRY_COMPARE(service.OpenConnectionCount(), connected);

    // Without a new port the running one is passed again, so the listener need not change.
    const int givenPort = newPort ? FreePort() : runningPort;
    SecondStart(*window, {QStringLiteral("/address:127.0.0.1"), QStringLiteral("/lport:%1").arg(givenPort)});
    const bool asked = connected > 0 && newPort;
    // For example, one newsreader and port P give "1 newsreader is connected. Restart listening on
    // port P and close it?". Two give the plural form with "close them".
    const QString question = connected == 1
                                 ? QStringLiteral(
                                       "1 newsreader is connected. Restart listening on port %1 "
                                       "and close it?")
                                       .arg(givenPort)
                                 : QStringLiteral(
                                       "%1 newsreaders are connected. Restart listening on port %2 "
                                       "and close them?")
                                       .arg(connected)
                                       .arg(givenPort);
    QCOMPARE(window.Messages.RestartQuestions, asked ? QStringList{question} : QStringList());
    // A restart happens with a new port and either nobody connected or a Restart answer. For the
    // Cancel row (2, true, false) this is false, so the old port stays.
    const bool restarted = newPort && (connected == 0 || restart);
    QVERIFY(service.Listening());
    QCOMPARE(service.ListeningPort(), restarted ? givenPort : runningPort);
    // The field shows what runs.
    QCOMPARE(LocalPort(*window)->value(), service.ListeningPort());
    for (TPeerSocket& client : clients) {
        if (restarted) {
            bool timedOut = false;
            // A restart must close every relayed newsreader within 5 seconds.
            client.ReadToClose(5s, &timedOut);
            QVERIFY2(!timedOut, "a newsreader's connection stayed open");
        } else {
            // Kept, and still relayed.
            client.SendAll("DATE\r\n");
            QCOMPARE(client.ReadUntil("\r\n"), std::string("500 what?\r\n"));
        }
    }
}

void TestWindowDesktop::keepTrayIconIsStoredAndGuardsCloseToTray() {
    TempSettings settings;
    TWindowUnderTest window;
    QAction* keep = Action(*window, "ActionKeepTrayIcon");
    QAction* closeToTray = Action(*window, "ActionCloseToTray");
    QVERIFY(!keep->isChecked());
    // Close to Tray stays disabled while Keep Tray Icon is off, and turning Keep on enables it.
    QVERIFY(!closeToTray->isEnabled());  // nothing to come back by
    QVERIFY(Action(*window, "ActionNotifyOnErrors")->isChecked());
    keep->trigger();
    QVERIFY(closeToTray->isEnabled());
    // The choice is stored at once, as 1.
    QCOMPARE(settings.integer("Keep Tray Icon"), std::optional<std::int32_t>(1));
    // Offscreen has no tray: closing still quits, as there is no icon.
    closeToTray->trigger();
    // The spy is made just before the close, so it counts only this close.
    QSignalSpy closed(window.Window.get(), &MainWindow::closed);
    window->show();
    window->close();
    QCOMPARE(closed.size(), 1);
}

// SIGTERM (a desktop logout) while newsreaders are relayed, wired as the
// program's entry wires it: the window closes as Exit does but without the
// question; the relays end, their newsreaders see the close, and the
// window's state is saved.
void TestWindowDesktop::quitSignalWithRelaysRunningClosesAsExitDoes() {
    TempSettings settings;
    // With window position saving on, the place at close is stored and a later window opens there.
    settings.writeInteger("Save Window Pos", 1);
    TLoopbackNewsServer server(QuietServer);
    // Replaced below by where the window really lands, since the platform may not place it exactly
    // as asked.
    QPoint place(300, 200);
    {
        // Inside its own scope, so this window is destroyed, and its state saved, before the
        // second window is built.
        TWindowUnderTest window;
        QStringList questions;
        TWindowPresenters presenters = window.Messages.presenters();
        presenters.AskQuit = [&](QWidget*, const QString& question) {
            questions << question;
            // Any question would be recorded here; the signal path must raise none.
            return TQuitAnswer{};
        };
        window.Window = std::make_unique<MainWindow>(LoadStartupSettings({}), presenters);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
        window->move(place);
        DeliverEventsSoFar();
        place = window->geometry().topLeft();
        StartRelayingTo(*window, server.Port());
        QVERIFY(Inside(*window).service().Listening());
        std::vector<TPeerSocket> clients;
        for (int i = 0; i < 2; ++i) {
            clients.push_back(TPeerSocket::Connect(Inside(*window).service().ListeningPort()));
            QCOMPARE(clients.back().ReadUntil("\r\n"), std::string("200 loopback news server ready\r\n"));
        }
        QCOMPARE(Inside(*window).service().OpenConnectionCount(), 2);
        // Wired as the program's entry wires it: a received quit signal calls quitNow on the
        // window.
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, window.Window.get(), &MainWindow::quitNow);
        QSignalSpy closed(window.Window.get(), &MainWindow::closed);

        // raise sends SIGTERM to this process and returns 0 on success; closed.wait runs the event
        // loop so the signal can be delivered.
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.size(), 1);
        QVERIFY(questions.isEmpty());
        QVERIFY(!window->isVisible());
        // After quitNow the listener is stopped, no connections remain and the indicator rows are
        // cleared.
        QVERIFY(!Inside(*window).service().Listening());
        QCOMPARE(Inside(*window).service().OpenConnectionCount(), 0);
        QCOMPARE(Inside(*window).indicatorBox().placedRows().size(), std::size_t(0));
        for (TPeerSocket& client : clients) {
            bool timedOut = false;
            client.ReadToClose(5s, &timedOut);
            QVERIFY2(!timedOut, "a newsreader's connection stayed open");
        }
        QVERIFY(window.Messages.Errors.isEmpty());
    }
    // The first window is gone here, and its state was written: not maximized.
    QCOMPARE(settings.integer("Maximized"), std::optional<std::int32_t>(0));
    TWindowUnderTest again;
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.Window.get()));
    // The new window reads the same settings and opens at the place the first one had.
    QCOMPARE(again->geometry().topLeft(), place);
}

void TestWindowDesktop::listenerTroubleIsLoggedShownAndNotified_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("line");
    // The first row makes the service treat newsreaders as coming from a given address. An empty
    // peer instead fills the limit of ten connections.
    QTest::newRow("a newsreader not in Allowed Clients")
        << "203.0.113.5"
        << "Refused a newsreader at 203.0.113.5: its address is not in \"Allowed Clients\"";
    QTest::newRow("the connection limit") << ""
                                          << "Connection turned away: too many connections (10 at most)";
}

// The listener's trouble is the program's own failure line in the log and
// on the status line, and a notification from the tray icon: one a minute
// for each kind of trouble, the minute on the window's clock.
void TestWindowDesktop::listenerTroubleIsLoggedShownAndNotified() {
    QFETCH(QString, peer);
    QFETCH(QString, line);
    TempSettings settings;
    TLoopbackNewsServer server(QuietServer);
    TWindowUnderTest window;
    // The window's notification clock returns this variable, which the test moves forward by hand.
    auto now = std::chrono::steady_clock::now();
    Inside(*window).setNotificationClock([&now] { return now; });
    window->show();
    // Whatever the tray: no icon is shown.
    QVERIFY(!Inside(*window).trayIcon()->isVisible());
    StartRelayingTo(*window, server.Port());
    QVERIFY(Inside(*window).service().Listening());
    const int port = Inside(*window).service().ListeningPort();
    std::vector<TPeerSocket> held;  // the ten the limit counts
    if (!peer.isEmpty()) {
        // Every newsreader from now on is taken as coming from this address, which Allowed Clients
        // does not hold.
        Inside(*window).service().AssumePeerAddress(peer.toStdString());
    } else {
        // Ten greeted connections are held open, so the eleventh is over the limit.
        for (int i = 0; i < 10; ++i) {
            held.push_back(TPeerSocket::Connect(port));
            QCOMPARE(held.back().ReadUntil("\r\n"), std::string("200 loopback news server ready\r\n"));
        }
    }
    // Counts the log's failure entries with exactly this row's text.
    const auto failureLines = [&] {
        int count = 0;
        for (const ActivityLog::Entry& entry : Inside(*window).activityLog().entries()) {
            count += entry.failure && entry.event == line ? 1 : 0;
        }
        return count;
    };
    // Once its line is in the log, the trouble has had its say.
    const auto trouble = [&](int lines) {
        TPeerSocket turnedAway = TPeerSocket::Connect(port);
        turnedAway.ReadToClose();
        QTRY_COMPARE(failureLines(), lines);
    };

    trouble(1);
    const ActivityLog::Entry& entry = Inside(*window).activityLog().entries().back();
    // Entries from the listener itself carry connection 0.
    QCOMPARE(entry.connection, 0);
    QCOMPARE(entry.event, line);
    QCOMPARE(Inside(*window).statusText(), line);
    QVERIFY(Inside(*window).statusShowsFailure());
    QCOMPARE(window.Messages.Notifications, QStringList{line});
    // Another kind of trouble has a minute of its own.
    Report(*window, TConnectionEventKind::Closed, 11, TBlockResult::Correct,
           "connection refused by news server");
    QCOMPARE(window.Messages.Notifications.size(), 2);
    QVERIFY(window.Messages.Notifications.back().startsWith(QStringLiteral("Connection 11 closed")));

    // Worked through: the first notice was at t0. At t0+59s the line is logged but not notified;
    // at t0+60s a third notification goes out.
    now += std::chrono::seconds(59);
    trouble(2);
    QCOMPARE(window.Messages.Notifications.size(), 2);
    now += std::chrono::seconds(1);
    trouble(3);
    QCOMPARE(window.Messages.Notifications.size(), 3);
    QCOMPARE(window.Messages.Notifications.back(), line);

    // Notify on Errors off: the log and the status line only.
    Action(*window, "ActionNotifyOnErrors")->trigger();
    // Five minutes on, the minute limit would allow a notice, so only the switched-off option
    // holds it back.
    now += std::chrono::minutes(5);
    trouble(4);
    QCOMPARE(window.Messages.Notifications.size(), 3);
}

// A failure reaches the desktop's notification service on the session bus,
// here a private one with a stand-in service, while no tray icon is shown;
// with no service on the bus, nothing is sent and the tray is the way left.
void TestWindowDesktop::notificationGoesToTheDesktopsService() {
    PrivateSessionBus bus;
    // Without a daemon there is no bus to test against, so the case is skipped rather than failed.
    if (bus.Address.isEmpty()) QSKIP("dbus-daemon could not be started");
    BusConnection serviceSide(bus.Address, QStringLiteral("notification-service"));
    FakeNotifications service;
    QVERIFY(serviceSide.Bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots));
    // Registering the name makes calls addressed to the notification service reach the object
    // exported at its path.
    QVERIFY(serviceSide.Bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // A separate connection under its own name, so the window calls the service across the bus.
    BusConnection windowSide(bus.Address, QStringLiteral("varnel-window"));
    QVERIFY(windowSide.Bus.isConnected());

    TempSettings settings;
    TWindowUnderTest window;
    TWindowPresenters presenters = window.Messages.presenters();
    // Only Notify is replaced: it goes through the desktop notifier on the window's connection
    // instead of the test's message recorder.
    presenters.Notify = NotifyThrough(DesktopNotifier(windowSide.Bus));
    window.Window = std::make_unique<MainWindow>(LoadStartupSettings({}), presenters);
    window->show();
    QVERIFY(!Inside(*window).trayIcon()->isVisible());
    Report(*window, TConnectionEventKind::Closed, 5, TBlockResult::Correct,
           "connection refused by news server");
    // Polled because the bus call arrives through the event loop. App name and summary are both
    // "Varnel" and the body is the status line, which the record joins with ": ".
    QTRY_COMPARE(service.Calls,
                 QStringList{QStringLiteral(
                     "Varnel: Varnel: Connection 5 closed: connection refused by news server")});

    // With the name released, notify finds no service and returns false.
    QVERIFY(serviceSide.Bus.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(!DesktopNotifier(windowSide.Bus).notify(QStringLiteral("nobody listens")));
    // A connection looked up by a name that was never connected is not connected, and notify
    // returns false on it too.
    QVERIFY(!DesktopNotifier(QDBusConnection(QStringLiteral("never-connected")))
                 .notify(QStringLiteral("no bus")));
}

// Builds the application object and runs the test slots. The moc include is needed because both
// Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestWindowDesktop)
#include "tst_window_desktop.moc"
