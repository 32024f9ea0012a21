// "Last MOTD" on a real settings file: the daily check against today's,
// yesterday's and a missing value, with the page served on 127.0.0.1.

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

#include "motd_rig.h"
#include "services/service_text.h"
#include "services/settings_last_motd.h"
#include "settings/settings_key.h"
#include "settings/settings_values.h"

namespace varnel::test {

namespace {

// Body served with a 200 answer in each test. The checks look at whether a request was made and a
// window opened, not at this text.
const QByteArray kPage = "<html><p>Hello</p></html>";

// Yesterday's date in the same MMddyyyy text form as the stored value. The row that stores it is a
// past day and so expects a fetch.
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
    // A fresh temporary folder per test. It is held in an optional so init can create it and
    // cleanup can destroy it, which removes any settings file written under it.
    std::optional<QTemporaryDir> m_configHome;
};

void ServicesSettingsTest::init() {
    m_configHome.emplace();
    QVERIFY(m_configHome->isValid());
    // Points XDG_CONFIG_HOME at the temporary folder so the settings reads and writes in the test
    // land there.
    qputenv("XDG_CONFIG_HOME", m_configHome->path().toLocal8Bit());
}

void ServicesSettingsTest::cleanup() {
    // The variable is unset before the folder is destroyed, so no later test is left pointing at a
    // removed directory.
    qunsetenv("XDG_CONFIG_HOME");
    m_configHome.reset();
}

void ServicesSettingsTest::dailyCheck_data() {
    QTest::addColumn<QString>("stored");  // "no key", "missing", or a date text
    QTest::addColumn<bool>("fetches");

    // "no key" writes nothing at all. "missing" creates the key holding only an unrelated value.
    // The last two rows store a date text.
    QTest::newRow("no key: nothing fetched") << "no key" << false;
    QTest::newRow("value missing") << "missing" << true;
    QTest::newRow("today") << QString::fromStdString(TodayDateText()) << false;
    QTest::newRow("yesterday") << QString::fromStdString(Yesterday()) << true;
}

void ServicesSettingsTest::dailyCheck() {
    QFETCH(QString, stored);
    QFETCH(bool, fetches);

    if (stored != "no key") {
        TSettingsKey key;
        QVERIFY(key.OpenKey(kVarnelKeyPath, true));
        key.WriteBool("Stay On Top", false);  // the key exists with other values
        if (stored != "missing") key.WriteString(kLastMotdValue, stored.toStdString());
    }

    SettingsLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.answer(200, "OK", kPage);

    // Fires the daily check through the test-access hook and hands the row's fetches flag to
    // FetchAndWait as well.
    FetchAndWait(
        rig, [&] { MessageOfTheDayTestAccess::checkTimerFired(rig.MOTD); }, fetches);

    // No row shows a message box: a missing key or a missing value is not an error for the daily
    // check.
    QVERIFY(rig.Presenter.Shown.isEmpty());
    QCOMPARE(rig.Http.Requests.size(), fetches ? 1 : 0);
    QCOMPARE(rig.windows(), fetches ? 1 : 0);
    TSettingsKey key;
    if (stored == "no key") {
        QVERIFY(!key.OpenKey(kVarnelKeyPath, false));  // the check does not create it
        return;
    }
    // In each row but "no key", the value ends up holding today's date text: written by the fetch,
    // or already stored by the "today" row.
    QVERIFY(key.OpenKey(kVarnelKeyPath, false));
    QCOMPARE(key.ReadString(kLastMotdValue), TodayDateText());
}

void ServicesSettingsTest::valueOfAnotherTypeReachesTheErrorBox() {
    {
        TSettingsKey key;
        QVERIFY(key.OpenKey(kVarnelKeyPath, true));
        // An integer stored where the date text belongs.
        key.WriteInteger(kLastMotdValue, 12252024);
    }
    SettingsLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.answer(200, "OK", kPage);

    FetchAndWait(
        rig, [&] { MessageOfTheDayTestAccess::checkTimerFired(rig.MOTD); }, false);

    QCOMPARE(rig.Presenter.Shown.size(), 1);
    // The one shown text starts with "error: " and names the value. On failure the whole text is
    // printed.
    QVERIFY2(rig.Presenter.Shown.first().startsWith("error: ") &&
                 rig.Presenter.Shown.first().contains("Last MOTD"),
             qPrintable(rig.Presenter.Shown.first()));
    QVERIFY(rig.Http.Requests.isEmpty());
}

// Unlike the daily check, the menu command fetches with no key present and then creates the key to
// record today's date.
void ServicesSettingsTest::menuCreatesTheMissingKey() {
    SettingsLastMOTD store;
    TMOTDRig rig(store);
    rig.Http.answer(200, "OK", kPage);

    FetchAndWait(rig, [&] { rig.MOTD.showMessageOfTheDay(); });

    QCOMPARE(rig.Http.Requests.size(), 1);
    TSettingsKey key;
    QVERIFY(key.OpenKey(kVarnelKeyPath, false));
    QCOMPARE(key.ReadString(kLastMotdValue), TodayDateText());
}

}  // namespace varnel::test

QTEST_MAIN(varnel::test::ServicesSettingsTest)
#include "tst_services_settings.moc"
