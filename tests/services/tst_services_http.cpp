// The update check and the message-of-the-day fetch against a real HTTP
// server on 127.0.0.1. Both answer later, from the event loop: each test
// waits for the service to say it is done.

#include <optional>
#include <stdexcept>

#include <QWidget>
#include <QtTest>

#include "motd_rig.h"
#include "services/last_motd_store.h"
#include "services/message_window.h"
#include "services/service_text.h"
#include "services/update_check.h"

namespace varnel {

// Whether the check asked the server: its HTTP client, which only tests reach.
class UpdateCheckTestAccess {
public:
    // Gives tests the check's HTTP client, so they can see that no request is running.
    static const HttpClient& http(const UpdateCheck& check) { return check.m_http; }
};

}  // namespace varnel

namespace varnel::test {

namespace {

// "Last MOTD" as a plain value; the settings-backed store has tests of its own.
class MemoryLastMOTD final : public LastMOTDStore {
public:
    // Counts every call, failing ones included, so the timer test can see that a check ran. With
    // Failure set, the call throws that text instead of answering; otherwise any stored value
    // other than today's, empty included, means a fetch.
    bool needsFetch(const TByteString& today) override {
        ++Checks;
        if (Failure) throw std::runtime_error(*Failure);
        return Value != today;
    }
    void saveLastMotd(const TByteString& date) override { Value = date; }

    TByteString Value;
    std::optional<std::string> Failure;
    int Checks = 0;
};

// The title "News" becomes the message window's title, which showMOTD checks.
const QByteArray kPage = "<html><title>News</title><p>Hello</p></html>";

// Turns a row's server kind into a canned answer. The 302 answer carries a Location header, so a
// client that followed redirects would make a second request. An unknown kind fails the test.
void Configure(TestHttpServer& server, const QString& kind, const QByteArray& body) {
    if (kind == "200")
        server.answer(200, "OK", body);
    else if (kind == "404")
        server.answer(404, "Not Found", body);
    else if (kind == "500")
        server.answer(500, "Internal Server Error", body);
    else if (kind == "302")
        server.answer(302, "Found", body, "Location: /elsewhere\r\n");
    else if (kind == "stall")
        server.stall();
    else
        QFAIL("unknown server kind");
}

// Starts the check and waits for its answer; the answer is shown by then.
// Returns the running states it went through.
QList<bool> CheckAndWait(UpdateCheck& check) {
    // The spy is attached before the call because the running state can change inside
    // checkForUpdate itself.
    QSignalSpy running(&check, &UpdateCheck::runningChanged);
    check.checkForUpdate();
    QList<bool> states;
    // Waits only when the last change left the check running. With no change seen (the check
    // refused to start), or with the check already back to false, nothing more will come. The
    // lambda is needed because QTRY_ macros return from the enclosing function on failure, and
    // that function must return void.
    if (running.isEmpty() || running.last().first().toBool()) {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!check.running(), 10000); }();
    }
    // A normal check yields {true, false}; a check that never started yields an empty list.
    for (const QList<QVariant>& change : running) states << change.first().toBool();
    return states;
}

}  // namespace

class ServicesHttpTest : public QObject {
    Q_OBJECT

private slots:
    void updateCheck_data();
    void updateCheck();
    void updateCheckRefusedConnection();
    void updateCheckRefusesPrerelease();
    void updateCheckRunsOneAtATime();
    void updateCheckEndsWithItsOwner();

    void showMOTD_data();
    void showMOTD();
    void checkMOTDFetchesOnlyWhenNeeded();
    void checkMOTDErrorReachesStandardBox();
    void timerChecksASecondAfterArmThenTwiceADay();
};

void ServicesHttpTest::updateCheck_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("shown");

    // A body of exactly "0" means the installed version is current. Any other body, even "0\r\n"
    // or an empty one, is reported as an upgrade and then calls the about callback, which records
    // "about".
    const QString upgrade = "message: There is an upgrade available!";
    QTest::newRow("latest") << "200" << QByteArray("0")
                            << QStringList{"message: You have the most recent version."};
    QTest::newRow("zero with line end") << "200" << QByteArray("0\r\n") << QStringList{upgrade, "about"};
    QTest::newRow("empty body") << "200" << QByteArray() << QStringList{upgrade, "about"};
    // When the body reads as a version, it is named in a second line, with a trailing line end
    // dropped. An html page or a plain word such as "yes" gets only the bare upgrade message.
    const QString upgradeTo = upgrade + "\r\nThe site reports version %1.";
    QTest::newRow("newer version") << "200" << QByteArray("2.0")
                                   << QStringList{upgradeTo.arg("2.0"), "about"};
    QTest::newRow("version with a line end")
        << "200" << QByteArray("1.4.2 beta\r\n") << QStringList{upgradeTo.arg("1.4.2 beta"), "about"};
    QTest::newRow("a page names no version")
        << "200" << QByteArray("<html><body>new</body></html>") << QStringList{upgrade, "about"};
    QTest::newRow("words name no version") << "200" << QByteArray("yes") << QStringList{upgrade, "about"};
    // Any status other than 200, a redirect included, is reported with the server's status line.
    QTest::newRow("404") << "404" << QByteArray("0")
                         << QStringList{"error: Unable to complete request:\r\nHTTP/1.1 404 Not Found"};
    QTest::newRow("500") << "500" << QByteArray()
                         << QStringList{
                                "error: Unable to complete request:\r\n"
                                "HTTP/1.1 500 Internal Server Error"};
    QTest::newRow("redirect") << "302" << QByteArray("0")
                              << QStringList{"error: Unable to complete request:\r\nHTTP/1.1 302 Found"};
    // The 300 ms stall time-out from TestConfig appears in the text as 0.3 seconds.
    QTest::newRow("stall") << "stall" << QByteArray()
                           << QStringList{
                                  "error: Unable to complete request:\r\n"
                                  "The server sent no data for 0.3 seconds"};
    // One byte over 1024 * 1024 is enough to exceed the 1024 KiB limit.
    QTest::newRow("body over 1 MiB") << "200" << QByteArray(1024 * 1024 + 1, '0')
                                     << QStringList{
                                            "error: Unable to complete request:\r\n"
                                            "The answer is larger than 1024 KiB"};
}

void ServicesHttpTest::updateCheck() {
    QFETCH(QString, server);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, shown);

    TestHttpServer http;
    QVERIFY(http.listening());
    Configure(http, server, body);
    QWidget window;
    RecordingPresenter presenter;
    UpdateCheck check(&window, TestConfig(http.baseAddress()), presenter,
                      [&] { presenter.Shown << "about"; });
    std::optional<bool> runningDuringRequest;
    // Runs when the server has read the request, so it records whether the check still reported
    // running while the request was out.
    http.OnRequest = [&] { runningDuringRequest = check.running(); };

    QCOMPARE(CheckAndWait(check), (QList<bool>{true, false}));
    QCOMPARE(presenter.Shown, shown);
    QCOMPARE(runningDuringRequest, std::optional<bool>(true));
    QCOMPARE(http.Requests.size(), 1);  // a redirect is not followed
    const TestHttpServer::TRequest& request = http.Requests.first();
    // The path ends in the configured version, 1.2.3.4.
    QCOMPARE(request.Line, QByteArray("GET /varnel/updates/1.2.3.4 HTTP/1.1"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; Varnel)"));
    QCOMPARE(request.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(request.header("Content-Type"), QByteArray("text/html"));
}

// Connects to a port with no listener. The text after the fixed prefix comes from the network
// layer, so only its presence is checked.
void ServicesHttpTest::updateCheckRefusedConnection() {
    RecordingPresenter presenter;
    UpdateCheck check(nullptr, TestConfig(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())), presenter,
                      [&] { presenter.Shown << "about"; });
    QCOMPARE(CheckAndWait(check), (QList<bool>{true, false}));

    QCOMPARE(presenter.Shown.size(), 1);
    QVERIFY2(presenter.Shown.first().startsWith("error: Unable to complete request:\r\n") &&
                 presenter.Shown.first().size() > int(strlen("error: Unable to complete request:\r\n")),
             qPrintable(presenter.Shown.first()));
}

// With the prerelease flag set, the check refuses before asking anything, so the running state
// never changes.
void ServicesHttpTest::updateCheckRefusesPrerelease() {
    TestHttpServer http;
    http.answer(200, "OK", "2.0");
    RecordingPresenter presenter;
    UpdateCheck check(nullptr, TestConfig(http.baseAddress(), true), presenter,
                      [&] { presenter.Shown << "about"; });
    QCOMPARE(CheckAndWait(check), QList<bool>());  // nothing ran
    // A request starts at once or not at all.
    QCOMPARE(UpdateCheckTestAccess::http(check).requestsRunning(), 0);

    QCOMPARE(presenter.Shown, QStringList{"error: beta versions don't support this feature."});
    QVERIFY(http.Requests.isEmpty());
}

// A second click while the answer is out asks nothing more.
void ServicesHttpTest::updateCheckRunsOneAtATime() {
    TestHttpServer http;
    http.answer(200, "OK", "0");
    RecordingPresenter presenter;
    UpdateCheck check(nullptr, TestConfig(http.baseAddress()), presenter, {});
    check.checkForUpdate();
    // The first call is still running when CheckAndWait calls again. The spy, attached after the
    // first call, catches only the end of the first check, and the server saw one request.
    QCOMPARE(CheckAndWait(check), QList<bool>{false});
    QCOMPARE(http.Requests.size(), 1);
    QCOMPARE(presenter.Shown, QStringList{"message: You have the most recent version."});
}

// The window that owns the check closes while the server has not answered:
// the request ends with it, and nothing is shown to a window that is gone.
void ServicesHttpTest::updateCheckEndsWithItsOwner() {
    TestHttpServer http;
    http.stall();
    RecordingPresenter presenter;
    {
        UpdateCheck check(nullptr, TestConfig(http.baseAddress()), presenter, {});
        check.checkForUpdate();
        // Waits until the server holds the request. Leaving the block then destroys the check
        // while the request is still out.
        QTRY_COMPARE_WITH_TIMEOUT(http.Requests.size(), 1, 5000);
    }
    // One closed connection shows that the destroyed check's request was ended from the client
    // side.
    QTRY_COMPARE_WITH_TIMEOUT(http.ClientsGone, 1, 5000);
    // A check started later, which gives up on the stall twice as late,
    // reports after any stall report of the first would have come.
    TServicesConfig later = TestConfig(http.baseAddress());
    // A 600 ms stall against the first check's 300 ms: exactly one box afterwards shows that the
    // first check never reported.
    later.StallTimeout *= 2;
    UpdateCheck next(nullptr, later, presenter, {});
    QCOMPARE(CheckAndWait(next), (QList<bool>{true, false}));
    QCOMPARE(presenter.Shown.size(), 1);
    QVERIFY2(
        presenter.Shown.first().startsWith("error: Unable to complete request:\r\nThe server sent no data"),
        qPrintable(presenter.Shown.first()));
}

// With silent true, no failure shows a box. From the menu, a 404 gives "No message." and other
// failures give an error box. A page without the closing html tag shows nothing and opens no
// window.
void ServicesHttpTest::showMOTD_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("windows");

    const QStringList none;
    QTest::newRow("page, silent") << "200" << kPage << true << none << 1;
    QTest::newRow("page, menu") << "200" << kPage << false << none << 1;
    QTest::newRow("page without /html") << "200" << QByteArray("<html><p>x</p>") << false << none << 0;
    QTest::newRow("404, silent") << "404" << QByteArray() << true << none << 0;
    QTest::newRow("404, menu") << "404" << QByteArray() << false << QStringList{"message: No message."} << 0;
    // The server's error page is not the message, however much it looks like one.
    QTest::newRow("404 with an html page")
        << "404" << kPage << false << QStringList{"message: No message."} << 0;
    QTest::newRow("500, silent") << "500" << QByteArray() << true << none << 0;
    QTest::newRow("500, menu") << "500" << QByteArray() << false
                               << QStringList{"error: Unable to complete request:\r\n"
                                              "HTTP/1.1 500 Internal Server Error"}
                               << 0;
    QTest::newRow("redirect, menu") << "302" << kPage << false
                                    << QStringList{"error: Unable to complete request:\r\n"
                                                   "HTTP/1.1 302 Found"}
                                    << 0;
    QTest::newRow("stall, menu") << "stall" << QByteArray() << false
                                 << QStringList{"error: Unable to complete request:\r\n"
                                                "The server sent no data for 0.3 seconds"}
                                 << 0;
    QTest::newRow("stall, silent") << "stall" << QByteArray() << true << none << 0;
    // kPage plus 1 MiB of spaces exceeds the 1024 KiB limit even though the page itself is
    // complete.
    const QByteArray huge = kPage + QByteArray(1024 * 1024, ' ');
    QTest::newRow("page over 1 MiB, menu") << "200" << huge << false
                                           << QStringList{"error: Unable to complete request:\r\n"
                                                          "The answer is larger than 1024 KiB"}
                                           << 0;
    QTest::newRow("page over 1 MiB, silent") << "200" << huge << true << none << 0;
}

void ServicesHttpTest::showMOTD() {
    QFETCH(QString, server);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(QStringList, shown);
    QFETCH(int, windows);

    // An old stored date; it is replaced by today's only when a window opened.
    MemoryLastMOTD store;
    store.Value = "01011999";
    TMOTDRig rig(store);
    QVERIFY(rig.Http.listening());
    Configure(rig.Http, server, body);

    const TByteString today = TodayDateText();
    // showMotd fetches whatever the stored date is, so every row makes exactly one request.
    FetchAndWait(rig, [&] { MessageOfTheDayTestAccess::showMotd(rig.MOTD, silent); });

    QCOMPARE(rig.Presenter.Shown, shown);
    const QList<MessageWindow*> forms = rig.Owner.findChildren<MessageWindow*>();
    QCOMPARE(forms.size(), windows);
    for (MessageWindow* form : forms) {
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("News"));
    }
    QCOMPARE(store.Value, windows > 0 ? today : TByteString("01011999"));
    QCOMPARE(rig.Http.Requests.size(), 1);
    // The page's name is today's MMddyyyy text. The User-Agent differs from the update check's.
    QCOMPARE(rig.Http.Requests.first().Line,
             QByteArray("GET /motd/" + QByteArray::fromStdString(today) + ".html HTTP/1.1"));
    QCOMPARE(rig.Http.Requests.first().header("User-Agent"),
             QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
}

void ServicesHttpTest::checkMOTDFetchesOnlyWhenNeeded() {
    MemoryLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.answer(200, "OK", kPage);

    // With today's date stored, the timer's check asks nothing and no request is left running.
    store.Value = TodayDateText();
    FetchAndWait(
        rig, [&] { MessageOfTheDayTestAccess::checkMotd(rig.MOTD); }, false);

    store.Value = "01011999";
    FetchAndWait(rig, [&] { MessageOfTheDayTestAccess::checkMotd(rig.MOTD); });
    QCOMPARE(rig.Http.Requests.size(), 1);
    QCOMPARE(rig.windows(), 1);
    QCOMPARE(store.Value, TodayDateText());

    // Shown today already: the timer's check stays quiet, the menu still fetches.
    FetchAndWait(
        rig, [&] { MessageOfTheDayTestAccess::checkMotd(rig.MOTD); }, false);
    // The menu ignores the stored date, so a second request opens a second window.
    FetchAndWait(rig, [&] { rig.MOTD.showMessageOfTheDay(); });
    QCOMPARE(rig.Http.Requests.size(), 2);
    QCOMPARE(rig.windows(), 2);
    QVERIFY(rig.Presenter.Shown.isEmpty());
}

void ServicesHttpTest::checkMOTDErrorReachesStandardBox() {
    MemoryLastMOTD store;
    store.Failure = "Invalid data type for 'Last MOTD'";
    TMOTDRig rig(store);
    rig.Http.answer(200, "OK", kPage);

    // The store throws before any request starts, so the fetch never begins.
    FetchAndWait(
        rig, [&] { MessageOfTheDayTestAccess::checkTimerFired(rig.MOTD); }, false);

    // "'" sorts before ".", so the standard box adds no full stop.
    QCOMPARE(rig.Presenter.Shown, QStringList{"error: Invalid data type for 'Last MOTD'"});
}

void ServicesHttpTest::timerChecksASecondAfterArmThenTwiceADay() {
    MemoryLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.answer(404, "Not Found", {});
    QTimer& timer = MessageOfTheDayTestAccess::timer(rig.MOTD);

    QVERIFY(!timer.isActive());
    // Arming starts the timer with a one-second first shot.
    rig.MOTD.arm();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 1000);
    QSignalSpy ended(&rig.MOTD, &MessageOfTheDay::fetchEnded);
    QTRY_COMPARE_WITH_TIMEOUT(store.Checks, 1, 3000);
    // After the first check the interval becomes 43,200,000 ms, that is 12 hours, and the timer
    // keeps running.
    QCOMPARE(timer.interval(), 43200000);
    QVERIFY(timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(rig.Http.Requests.size(), 1);
    QVERIFY(rig.Presenter.Shown.isEmpty());  // the timer's check is silent

    // Disarming stops the timer, and arming again restores the one-second first shot.
    rig.MOTD.disarm();
    QVERIFY(!timer.isActive());
    rig.MOTD.arm();
    QCOMPARE(timer.interval(), 1000);
    rig.MOTD.disarm();
}

}  // namespace varnel::test

QTEST_MAIN(varnel::test::ServicesHttpTest)
#include "tst_services_http.moc"
