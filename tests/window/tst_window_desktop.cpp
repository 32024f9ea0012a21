// The window as a desktop program: failures that stay on the status line,
// the log of what the program did, the question before quitting, a second
// start's arguments, and the tray options. Real listener, real sockets on
// 127.0.0.1, real settings file.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "app/window/window_mode.h"
#include "indicators/activity_log.h"
#include "indicators/activity_log_window.h"
#include "loopback_peer.h"
#include "service/relay_service.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

class TestWindowDesktop : public QObject {
    Q_OBJECT
private slots:
    void failureStaysUntilTheNextOrAClick();
    void logSaysWhatTheProgramDid();
    void quitAsksWhileNewsreadersAreConnected_data();
    void quitAsksWhileNewsreadersAreConnected();
    void secondStartsArgumentsAreApplied();
    void secondStartsErrorChangesNothing();
    void keepTrayIconIsStoredAndGuardsCloseToTray();
};

namespace {

void Report(MainWindow& window, TConnectionEventKind kind, int connection,
            TBlockResult result = TBlockResult::Correct, const std::string& reason = {}) {
    TConnectionEvent event;
    event.Kind = kind;
    event.Connection = connection;
    event.Time = std::chrono::system_clock::now();
    event.Text = reason;
    event.Check.Result = result;
    event.Check.FileName = "broken.bin";
    event.Check.Part = 1;
    event.Check.Total = 2;
    Inside(window).activityLog().ConnectionEvent(event);
}

// As the entry passes on what a later start handed over.
void SecondStart(MainWindow& window, const QStringList& arguments) {
    window.applySecondStart(arguments, ParseArguments(arguments));
}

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
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    Report(*window, TConnectionEventKind::Opened, 7);
    QCOMPARE(window->statusText(), QStringLiteral("Connection 7 opened"));
    Report(*window, TConnectionEventKind::BlockChecked, 7, TBlockResult::CrcMismatch);
    const QString failure = window->statusText();
    QVERIFY2(failure.startsWith(QStringLiteral("Connection 7: broken.bin (1/2): CRC mismatch")),
             qPrintable(failure));
    QVERIFY(window->statusShowsFailure());
    QVERIFY(Child<QLabel>(*window, "statusIcon")->isVisible());
    // Routine news does not push the failure away: the row is gone, the
    // failure is still there to read.
    Report(*window, TConnectionEventKind::Closed, 7);
    Report(*window, TConnectionEventKind::Opened, 8);
    QCOMPARE(window->statusText(), failure);
    // The next failure takes its place.
    Report(*window, TConnectionEventKind::Closed, 8, TBlockResult::Correct,
           "connection refused by news server");
    QCOMPARE(window->statusText(), QStringLiteral("Connection 8 closed: connection refused by news server"));
    // A click puts it away; routine news shows again.
    QTest::mouseClick(Child<QWidget>(*window, "statusBox"), Qt::LeftButton);
    QVERIFY(!window->statusShowsFailure());
    QVERIFY(!Child<QWidget>(*window, "statusBox")->isVisible());
    Report(*window, TConnectionEventKind::Opened, 9);
    QCOMPARE(window->statusText(), QStringLiteral("Connection 9 opened"));
}

void TestWindowDesktop::logSaysWhatTheProgramDid() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    ServerAddress(*window)->setEditText(QStringLiteral("news.example.net"));
    Action(*window, "ActionUseTls")->trigger();
    const int port = FreePort();
    LocalPort(*window)->setValue(port);
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    const QString listening =
        QStringLiteral("Listening on 127.0.0.1:%1, relaying to news.example.net:563 (TLS)").arg(port);
    QCOMPARE(window->statusText(), listening);
    Report(*window, TConnectionEventKind::BlockChecked, 3, TBlockResult::SizeMismatch);
    Action(*window, "ActionStop")->trigger();
    QCOMPARE(window->statusText(), QString());  // Stop clears the line

    Action(*window, "ActionActivityLog")->trigger();
    ActivityLogWindow* log = Inside(*window).activityLogWindow();
    const QStringList lines = log->logText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(QStringLiteral("  ") + listening), qPrintable(lines[0]));
    QVERIFY(lines[1].contains(QStringLiteral("Connection 3  broken.bin (1/2): size mismatch")));
    QVERIFY(lines[2].endsWith(QStringLiteral("  Stopped")));
    QVERIFY(!log->lineShownAsFailure(0));
    QVERIFY(log->lineShownAsFailure(1));

    // Saved as plain text, one entry a line.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    QVERIFY(window->saveLog(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    QCOMPARE(text.count(QLatin1Char('\n')), 3);
    QVERIFY(text.contains(QStringLiteral("Connection 3  broken.bin (1/2): size mismatch")));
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
    presenters.AskQuit = [&](QWidget*, const QString& question) {
        questions << question;
        return TQuitAnswer{quit, dontAskAgain};
    };
    window.Window = std::make_unique<MainWindow>(LoadStartupSettings({}), presenters);
    window->show();
    StartRelayingTo(*window, server.Port());
    QVERIFY(Inside(*window).service().Listening());
    std::vector<TPeerSocket> clients;
    if (connected) {
        for (int i = 0; i < 2; ++i) {
            clients.push_back(TPeerSocket::Connect(Inside(*window).service().ListeningPort()));
        }
        QTRY_COMPARE(Inside(*window).service().OpenConnectionCount(), 2);
    }
    QSignalSpy closed(window.Window.get(), &MainWindow::closed);
    window->close();  // the title bar's X
    QCOMPARE(questions, connected ? QStringList{QStringLiteral("2 newsreaders are connected. Quit anyway?")}
                                  : QStringList());
    QCOMPARE(closed.size(), quit ? 1 : 0);
    QVERIFY(Inside(*window).service().Listening());  // until the window goes, or Exit stops it
    QCOMPARE(Action(*window, "ActionAskBeforeQuit")->isChecked(), !dontAskAgain);
    if (dontAskAgain) {
        QCOMPARE(settings.integer("Ask Before Quit"), std::optional<std::int32_t>(0));
    }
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
    StartRelayingTo(*window, FreePort());
    QVERIFY(Inside(*window).service().Listening());
    const int localPort = FreePort();
    SecondStart(*window, {QStringLiteral("/address:news.other.test"), QStringLiteral("/rport:563"),
                          QStringLiteral("/lport:%1").arg(localPort)});
    // As if typed, and started again, since it was listening.
    QVERIFY(Inside(*window).service().Listening());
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
    SecondStart(*window, {QStringLiteral("/address:news.other.test"), QStringLiteral("/rport:0")});
    QCOMPARE(window.Messages.CommandLineErrors.size(), 1);
    QVERIFY(window.Messages.CommandLineErrors.front().startsWith(
        QStringLiteral("Invalid remote port number: /rport:0")));
    QCOMPARE(ServerAddress(*window)->currentText(), QStringLiteral("news1"));
    QVERIFY(window->isVisible());  // the running window stays
}

void TestWindowDesktop::keepTrayIconIsStoredAndGuardsCloseToTray() {
    TempSettings settings;
    TWindowUnderTest window;
    QAction* keep = Action(*window, "ActionKeepTrayIcon");
    QAction* closeToTray = Action(*window, "ActionCloseToTray");
    QVERIFY(!keep->isChecked());
    QVERIFY(!closeToTray->isEnabled());  // nothing to come back by
    QVERIFY(Action(*window, "ActionNotifyOnErrors")->isChecked());
    keep->trigger();
    QVERIFY(closeToTray->isEnabled());
    QCOMPARE(settings.integer("Keep Tray Icon"), std::optional<std::int32_t>(1));
    // Offscreen has no tray: closing still quits, as there is no icon.
    closeToTray->trigger();
    QSignalSpy closed(window.Window.get(), &MainWindow::closed);
    window->show();
    window->close();
    QCOMPARE(closed.size(), 1);
}

QTEST_MAIN(TestWindowDesktop)
#include "tst_window_desktop.moc"
