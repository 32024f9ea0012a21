// "Last MOTD" on a real settings file: the daily check against today's,
// yesterday's and a missing value, with the page served on 127.0.0.1.

#include <QDate>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "form_motd.h"
#include "message_of_the_day.h"
#include "recording_presenter.h"
#include "service_text.h"
#include "settings_key.h"
#include "settings_last_motd.h"
#include "test_http_server.h"

using namespace std::chrono_literals;

namespace varnel::test {

namespace {

// A complete page that ends in the closing html tag, so a fetch that gets it opens one message
// window.
const QByteArray kPage = "<html><p>Hello</p></html>";

TServicesConfig ConfigFor(const QString& base) {
    TServicesConfig config;
    config.SiteBaseAddress = base;
    config.ProductVersion = QStringLiteral("1.2.3.4");
    config.StallTimeout = 300ms;
    config.Opener = [](const QUrl&) { return true; };
    return config;
}

// The day before, in the MMddyyyy pattern the stored value uses, so the comparison with today's
// text fails and the daily check fetches.
TByteString Yesterday() {
    return QDate::currentDate().addDays(-1).toString(QStringLiteral("MMddyyyy")).toStdString();
}

}  // namespace

class ServicesSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dailyCheck_data();
    void dailyCheck();
    void valueOfAnotherTypeReachesTheErrorBox();
    void menuCreatesTheMissingKey();

private:
    std::optional<QTemporaryDir> FConfigHome;
};

// Each test gets a new, empty directory as XDG_CONFIG_HOME, so the settings written here go to a
// fresh file rather than the user's, and no test sees another's key.
void ServicesSettingsTest::init() {
    FConfigHome.emplace();
    QVERIFY(FConfigHome->isValid());
    qputenv("XDG_CONFIG_HOME", FConfigHome->path().toLocal8Bit());
}

// The variable is unset before the directory is deleted, so nothing later reads settings from a
// path that no longer exists.
void ServicesSettingsTest::cleanup() {
    qunsetenv("XDG_CONFIG_HOME");
    FConfigHome.reset();
}

// The four stored states are no key at all, a key without the value, today's date and yesterday's
// date; fetches says whether the daily check should ask the server.
void ServicesSettingsTest::dailyCheck_data() {
    QTest::addColumn<QString>("stored");  // "no key", "missing", or a date text
    QTest::addColumn<bool>("fetches");

    QTest::newRow("no key: nothing fetched") << "no key" << false;
    QTest::newRow("value missing") << "missing" << true;
    QTest::newRow("today") << QString::fromStdString(TodayDateText()) << false;
    QTest::newRow("yesterday") << QString::fromStdString(Yesterday()) << true;
}

void ServicesSettingsTest::dailyCheck() {
    QFETCH(QString, stored);
    QFETCH(bool, fetches);

    // Writing "Stay On Top" makes the key exist even in the "missing" row, which separates a
    // missing value from a missing key.
    if (stored != "no key") {
        TSettingsKey key;
        QVERIFY(key.OpenKey(kVarnelKeyPath, true));
        key.WriteBool("Stay On Top", false);  // the key exists with other values
        if (stored != "missing") key.WriteString(TSettingsLastMOTD::kValueName, stored.toStdString());
    }

    TTestHttpServer http;
    http.Answer(200, "OK", kPage);
    QWidget owner;
    TSettingsLastMOTD store;
    TRecordingPresenter presenter;
    TMessageOfTheDay motd(&owner, store, presenter, ConfigFor(http.BaseAddress()));

    // Runs the timer's daily check directly instead of waiting for the timer.
    motd.TimerMOTDTimer();

    // The daily check shows no box in any row, whether it fetched or not.
    QVERIFY(presenter.Shown.isEmpty());
    QCOMPARE(http.Requests.size(), fetches ? 1 : 0);
    QCOMPARE(owner.findChildren<TFormMOTD*>().size(), fetches ? 1 : 0);
    TSettingsKey key;
    // With no key, the check neither fetches nor creates the key. In the other rows the value ends
    // as today's date, either because it already was today's date or because it was saved after
    // the fetch.
    if (stored == "no key") {
        QVERIFY(!key.OpenKey(kVarnelKeyPath, false));  // the check does not create it
        return;
    }
    QVERIFY(key.OpenKey(kVarnelKeyPath, false));
    QCOMPARE(key.ReadString(TSettingsLastMOTD::kValueName), TodayDateText());
}

// An integer stored where the date text belongs (12252024) makes reading the value fail. The
// failure is shown as one error box that names "Last MOTD", and the page is never requested.
void ServicesSettingsTest::valueOfAnotherTypeReachesTheErrorBox() {
    {
        TSettingsKey key;
        QVERIFY(key.OpenKey(kVarnelKeyPath, true));
        key.WriteInteger(TSettingsLastMOTD::kValueName, 12252024);
    }
    TTestHttpServer http;
    http.Answer(200, "OK", kPage);
    QWidget owner;
    TSettingsLastMOTD store;
    TRecordingPresenter presenter;
    TMessageOfTheDay motd(&owner, store, presenter, ConfigFor(http.BaseAddress()));

    motd.TimerMOTDTimer();

    QCOMPARE(presenter.Shown.size(), 1);
    QVERIFY2(presenter.Shown.first().startsWith("error: ") &&
                 presenter.Shown.first().contains("Last MOTD"),
             qPrintable(presenter.Shown.first()));
    QVERIFY(http.Requests.isEmpty());
}

// On an empty configuration the menu's fetch asks the server once and then creates the key to save
// today's date.
void ServicesSettingsTest::menuCreatesTheMissingKey() {
    TTestHttpServer http;
    http.Answer(200, "OK", kPage);
    QWidget owner;
    TSettingsLastMOTD store;
    TRecordingPresenter presenter;
    TMessageOfTheDay motd(&owner, store, presenter, ConfigFor(http.BaseAddress()));

    motd.ActionMOTDExecute();

    QCOMPARE(http.Requests.size(), 1);
    TSettingsKey key;
    QVERIFY(key.OpenKey(kVarnelKeyPath, false));
    QCOMPARE(key.ReadString(TSettingsLastMOTD::kValueName), TodayDateText());
}

}  // namespace varnel::test

QTEST_MAIN(varnel::test::ServicesSettingsTest)
#include "services_settings_test.moc"
