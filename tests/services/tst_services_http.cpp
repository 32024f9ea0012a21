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

namespace varnel::test {

namespace {

// "Last MOTD" as a plain value; the settings-backed store has tests of its own.
class TMemoryLastMOTD final : public TLastMOTDStore {
public:
    bool NeedsFetch(const TByteString& today) override {
        ++Checks;
        if (Failure) throw std::runtime_error(*Failure);
        return Value != today;
    }
    void SaveLastMOTD(const TByteString& date) override { Value = date; }

    TByteString Value;
    std::optional<std::string> Failure;
    int Checks = 0;
};

const QByteArray kPage = "<html><title>News</title><p>Hello</p></html>";

void Configure(TTestHttpServer& server, const QString& kind, const QByteArray& body) {
    if (kind == "200")
        server.Answer(200, "OK", body);
    else if (kind == "404")
        server.Answer(404, "Not Found", body);
    else if (kind == "500")
        server.Answer(500, "Internal Server Error", body);
    else if (kind == "302")
        server.Answer(302, "Found", body, "Location: /elsewhere\r\n");
    else if (kind == "stall")
        server.Stall();
    else
        QFAIL("unknown server kind");
}

// Starts the check and waits for its answer; the answer is shown by then.
// Returns the running states it went through.
QList<bool> CheckAndWait(TUpdateCheck& check) {
    QSignalSpy running(&check, &TUpdateCheck::runningChanged);
    check.CheckForUpdate();
    QList<bool> states;
    if (running.isEmpty() || running.last().first().toBool()) {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!check.Running(), 10000); }();
    }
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

    const QString upgrade = "message: There is an upgrade available!";
    QTest::newRow("latest") << "200" << QByteArray("0")
                            << QStringList{"message: You have the most recent version."};
    QTest::newRow("zero with line end") << "200" << QByteArray("0\r\n") << QStringList{upgrade, "about"};
    QTest::newRow("empty body") << "200" << QByteArray() << QStringList{upgrade, "about"};
    const QString upgradeTo = upgrade + "\r\nThe site reports version %1.";
    QTest::newRow("newer version") << "200" << QByteArray("2.0")
                                   << QStringList{upgradeTo.arg("2.0"), "about"};
    QTest::newRow("version with a line end")
        << "200" << QByteArray("1.4.2 beta\r\n") << QStringList{upgradeTo.arg("1.4.2 beta"), "about"};
    QTest::newRow("a page names no version")
        << "200" << QByteArray("<html><body>new</body></html>") << QStringList{upgrade, "about"};
    QTest::newRow("words name no version") << "200" << QByteArray("yes") << QStringList{upgrade, "about"};
    QTest::newRow("404") << "404" << QByteArray("0")
                         << QStringList{"error: Unable to complete request:\r\nHTTP/1.1 404 Not Found"};
    QTest::newRow("500") << "500" << QByteArray()
                         << QStringList{
                                "error: Unable to complete request:\r\n"
                                "HTTP/1.1 500 Internal Server Error"};
    QTest::newRow("redirect") << "302" << QByteArray("0")
                              << QStringList{"error: Unable to complete request:\r\nHTTP/1.1 302 Found"};
    QTest::newRow("stall") << "stall" << QByteArray()
                           << QStringList{
                                  "error: Unable to complete request:\r\n"
                                  "The server sent no data for 0.3 seconds"};
    QTest::newRow("body over 1 MiB") << "200" << QByteArray(1024 * 1024 + 1, '0')
                                     << QStringList{
                                            "error: Unable to complete request:\r\n"
                                            "The answer is larger than 1024 KiB"};
}

void ServicesHttpTest::updateCheck() {
    QFETCH(QString, server);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, shown);

    TTestHttpServer http;
    QVERIFY(http.Listening());
    Configure(http, server, body);
    QWidget window;
    TRecordingPresenter presenter;
    TUpdateCheck check(&window, TestConfig(http.BaseAddress()), presenter,
                       [&] { presenter.Shown << "about"; });
    std::optional<bool> runningDuringRequest;
    http.OnRequest = [&] { runningDuringRequest = check.Running(); };

    QCOMPARE(CheckAndWait(check), (QList<bool>{true, false}));
    QCOMPARE(presenter.Shown, shown);
    QCOMPARE(runningDuringRequest, std::optional<bool>(true));
    QCOMPARE(http.Requests.size(), 1);  // a redirect is not followed
    const TTestHttpServer::TRequest& request = http.Requests.first();
    QCOMPARE(request.Line, QByteArray("GET /varnel/updates/1.2.3.4 HTTP/1.1"));
    QCOMPARE(request.Header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; Varnel)"));
    QCOMPARE(request.Header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(request.Header("Content-Type"), QByteArray("text/html"));
}

void ServicesHttpTest::updateCheckRefusedConnection() {
    TRecordingPresenter presenter;
    TUpdateCheck check(nullptr, TestConfig(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())),
                       presenter, [&] { presenter.Shown << "about"; });
    QCOMPARE(CheckAndWait(check), (QList<bool>{true, false}));

    QCOMPARE(presenter.Shown.size(), 1);
    QVERIFY2(presenter.Shown.first().startsWith("error: Unable to complete request:\r\n") &&
                 presenter.Shown.first().size() > int(strlen("error: Unable to complete request:\r\n")),
             qPrintable(presenter.Shown.first()));
}

void ServicesHttpTest::updateCheckRefusesPrerelease() {
    TTestHttpServer http;
    http.Answer(200, "OK", "2.0");
    TRecordingPresenter presenter;
    TUpdateCheck check(nullptr, TestConfig(http.BaseAddress(), true), presenter,
                       [&] { presenter.Shown << "about"; });
    QCOMPARE(CheckAndWait(check), QList<bool>());  // nothing ran
    QTest::qWait(50);                              // a request, had one been sent, would arrive by now

    QCOMPARE(presenter.Shown, QStringList{"error: beta versions don't support this feature."});
    QVERIFY(http.Requests.isEmpty());
}

// A second click while the answer is out asks nothing more.
void ServicesHttpTest::updateCheckRunsOneAtATime() {
    TTestHttpServer http;
    http.Answer(200, "OK", "0");
    TRecordingPresenter presenter;
    TUpdateCheck check(nullptr, TestConfig(http.BaseAddress()), presenter, {});
    check.CheckForUpdate();
    QCOMPARE(CheckAndWait(check), QList<bool>{false});
    QCOMPARE(http.Requests.size(), 1);
    QCOMPARE(presenter.Shown, QStringList{"message: You have the most recent version."});
}

// The window that owns the check closes while the server has not answered:
// the request ends with it, and nothing is shown to a window that is gone.
void ServicesHttpTest::updateCheckEndsWithItsOwner() {
    TTestHttpServer http;
    http.Stall();
    TRecordingPresenter presenter;
    {
        TUpdateCheck check(nullptr, TestConfig(http.BaseAddress()), presenter, {});
        check.CheckForUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(http.Requests.size(), 1, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(http.ClientsGone, 1, 5000);
    QTest::qWait(600);  // twice the stall time-out: a stall report would have come
    QVERIFY(presenter.Shown.isEmpty());
}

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

    TMemoryLastMOTD store;
    store.Value = "01011999";
    TMOTDRig rig(store);
    QVERIFY(rig.Http.Listening());
    Configure(rig.Http, server, body);

    const TByteString today = TodayDateText();
    FetchAndWait(rig, [&] { TMessageOfTheDayTestAccess::ShowMOTD(rig.MOTD, silent); });

    QCOMPARE(rig.Presenter.Shown, shown);
    const QList<MessageWindow*> forms = rig.Owner.findChildren<MessageWindow*>();
    QCOMPARE(forms.size(), windows);
    for (MessageWindow* form : forms) {
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("News"));
    }
    QCOMPARE(store.Value, windows > 0 ? today : TByteString("01011999"));
    QCOMPARE(rig.Http.Requests.size(), 1);
    QCOMPARE(rig.Http.Requests.first().Line,
             QByteArray("GET /motd/" + QByteArray::fromStdString(today) + ".html HTTP/1.1"));
    QCOMPARE(rig.Http.Requests.first().Header("User-Agent"),
             QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
}

void ServicesHttpTest::checkMOTDFetchesOnlyWhenNeeded() {
    TMemoryLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.Answer(200, "OK", kPage);

    store.Value = TodayDateText();
    FetchAndWait(
        rig, [&] { TMessageOfTheDayTestAccess::CheckMOTD(rig.MOTD); }, false);

    store.Value = "01011999";
    FetchAndWait(rig, [&] { TMessageOfTheDayTestAccess::CheckMOTD(rig.MOTD); });
    QCOMPARE(rig.Http.Requests.size(), 1);
    QCOMPARE(rig.Windows(), 1);
    QCOMPARE(store.Value, TodayDateText());

    // Shown today already: the timer's check stays quiet, the menu still fetches.
    FetchAndWait(
        rig, [&] { TMessageOfTheDayTestAccess::CheckMOTD(rig.MOTD); }, false);
    FetchAndWait(rig, [&] { rig.MOTD.ShowMessageOfTheDay(); });
    QCOMPARE(rig.Http.Requests.size(), 2);
    QCOMPARE(rig.Windows(), 2);
    QVERIFY(rig.Presenter.Shown.isEmpty());
}

void ServicesHttpTest::checkMOTDErrorReachesStandardBox() {
    TMemoryLastMOTD store;
    store.Failure = "Invalid data type for 'Last MOTD'";
    TMOTDRig rig(store);
    rig.Http.Answer(200, "OK", kPage);

    FetchAndWait(
        rig, [&] { TMessageOfTheDayTestAccess::CheckTimerFired(rig.MOTD); }, false);

    // "'" sorts before ".", so the standard box adds no full stop.
    QCOMPARE(rig.Presenter.Shown, QStringList{"error: Invalid data type for 'Last MOTD'"});
}

void ServicesHttpTest::timerChecksASecondAfterArmThenTwiceADay() {
    TMemoryLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.Answer(404, "Not Found", {});
    QTimer& timer = TMessageOfTheDayTestAccess::Timer(rig.MOTD);

    QVERIFY(!timer.isActive());
    rig.MOTD.Arm();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 1000);
    QSignalSpy ended(&rig.MOTD, &TMessageOfTheDay::fetchEnded);
    QTRY_COMPARE_WITH_TIMEOUT(store.Checks, 1, 3000);
    QCOMPARE(timer.interval(), 43200000);
    QVERIFY(timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(rig.Http.Requests.size(), 1);
    QVERIFY(rig.Presenter.Shown.isEmpty());  // the timer's check is silent

    rig.MOTD.Disarm();
    QVERIFY(!timer.isActive());
    rig.MOTD.Arm();
    QCOMPARE(timer.interval(), 1000);
    rig.MOTD.Disarm();
}

}  // namespace varnel::test

QTEST_MAIN(varnel::test::ServicesHttpTest)
#include "tst_services_http.moc"
