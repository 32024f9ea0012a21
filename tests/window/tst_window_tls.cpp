// TLS in the window: the check box and the remote port that follows it, and
// the dialog a refused certificate brings up, against a real TLS news server
// on 127.0.0.1 and a real settings file.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/window/certificate_dialog.h"
#include "app/window/main_window.h"
#include "indicators/activity_log.h"
#include "service/relay_service.h"
#include "settings/settings_key.h"
#include "tls_peer.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

inline QCheckBox* TlsBox(const QObject& window) {
    return Child<QCheckBox>(window, "cbTls");
}

void Click(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

QString LabelText(const QObject& dialog, const char* name) {
    return Child<QLabel>(dialog, name)->text();
}

std::optional<TByteString> StoredPin(const std::string& place) {
    TSettingsKey key;
    if (!key.OpenKey(kTrustedCertificatesKeyPath, false) || !key.ValueExists(place)) return std::nullopt;
    return key.ReadString(place);
}

// How many connections the activity log has seen end with a reason.
int FailedConnections(MainWindow& window) {
    int failed = 0;
    for (const ActivityLog::Entry& entry : Inside(window).activityLog().entries()) {
        if (entry.line.contains(QStringLiteral(" closed: "))) ++failed;
    }
    return failed;
}

void GreetAndWait(TPeerSocket& socket) {
    socket.SendAll("200 tls news server ready\r\n");
    socket.ReadToClose(10s);
}

}  // namespace

class TestWindowTls : public QObject {
    Q_OBJECT
private slots:
    void checkBoxSwitchesTheUsualPort_data();
    void checkBoxSwitchesTheUsualPort();
    void refusedCertificate_data();
    void refusedCertificate();
    void unreadableStoredValue_data();
    void unreadableStoredValue();
    void damagedStoreWaitsForTheTlsBox();

private:
    // Never blocks the GUI thread, which must keep serving the relays'
    // hand-offs: waits for the line while the event loop runs.
    static std::string firstLine(TPeerSocket& client);
};

std::string TestWindowTls::firstLine(TPeerSocket& client) {
    [&] { QTRY_VERIFY_WITH_TIMEOUT(Readable(client), 10000); }();
    return client.ReadUntil("\r\n");
}

void TestWindowTls::checkBoxSwitchesTheUsualPort_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("portWithTls");
    QTest::addColumn<int>("portWithoutTls");
    QTest::newRow("news port goes to 563 and back") << 119 << 563 << 119;
    QTest::newRow("a port of the user's own stays") << 8119 << 8119 << 8119;
    QTest::newRow("563 without TLS stays, then goes to 119") << 563 << 563 << 119;
}

// The box flips the option and moves a port left at the other mode's usual
// number; the tray tip says TLS; nothing is stored before Start, which
// stores both and locks the box with the port.
void TestWindowTls::checkBoxSwitchesTheUsualPort() {
    QFETCH(int, port);
    QFETCH(int, portWithTls);
    QFETCH(int, portWithoutTls);
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    RemotePort(*window)->setValue(port);
    QCOMPARE(TlsBox(*window)->text(), QStringLiteral("TLS"));
    QCOMPARE(TlsBox(*window)->toolTip(), QStringLiteral("Connect to the news server over TLS"));
    QVERIFY(!TlsBox(*window)->isChecked());

    Click(TlsBox(*window));
    QVERIFY(Action(*window, "ActionUseTls")->isChecked());
    QCOMPARE(RemotePort(*window)->value(), portWithTls);
    QCOMPARE(Inside(*window).trayTipText(),
             QStringLiteral("Varnel: stopped; news server news1:%1 (TLS)").arg(portWithTls));
    Click(TlsBox(*window));
    QVERIFY(!TlsBox(*window)->isChecked());
    QCOMPARE(RemotePort(*window)->value(), portWithoutTls);
    QVERIFY(!Inside(*window).trayTipText().contains(QStringLiteral("TLS")));
    QVERIFY(!settings.integer("Use TLS").has_value());

    Click(TlsBox(*window));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(window.Messages.Errors.isEmpty());
    QVERIFY(Inside(*window).service().ConnectionSettings().UseTls);
    QCOMPARE(settings.integer("Use TLS"), std::optional<std::int32_t>(1));
    QCOMPARE(settings.integer("Remote Port"), std::optional<std::int32_t>(RemotePort(*window)->value()));
    QVERIFY(!TlsBox(*window)->isEnabled());
    Action(*window, "ActionStop")->trigger();
    QVERIFY(TlsBox(*window)->isEnabled());
}

void TestWindowTls::refusedCertificate_data() {
    QTest::addColumn<bool>("pinnedBefore");
    QTest::addColumn<bool>("trust");
    QTest::newRow("untrusted, trusted from the dialog") << false << true;
    QTest::newRow("untrusted, cancelled") << false << false;
    QTest::newRow("pinned certificate changed, trusted anew") << true << true;
}

// A refused certificate: every newsreader gets the 400 line, the window one
// dialog for the server however many connections failed, with the reason
// and the certificate's own words. Trust stores the pin and the next
// connection gets through; Cancel leaves everything as it was.
void TestWindowTls::refusedCertificate() {
    QFETCH(bool, pinnedBefore);
    QFETCH(bool, trust);
    const TTestCertificates& certificates = TTestCertificates::Get();
    const std::string fingerprint = PemFingerprint(certificates.SelfSigned.CertificatePem);
    const std::string otherFingerprint = PemFingerprint(certificates.OtherSelfSigned.CertificatePem);
    TempSettings settings;
    TTlsNewsServer server(GreetAndWait, certificates.SelfSigned);
    const std::string place = "127.0.0.1:" + std::to_string(server.Port());
    if (pinnedBefore) {
        TSettingsKey key;
        key.OpenKey(kTrustedCertificatesKeyPath, true);
        key.WriteString(place, otherFingerprint);
    }
    TWindowUnderTest window;
    window->show();
    Action(*window, "ActionUseTls")->trigger();
    StartRelayingTo(*window, server.Port());
    QVERIFY(Inside(*window).service().Listening());

    const std::string reason =
        pinnedBefore ? "certificate changed since it was trusted" : "certificate not trusted";
    const std::string refusal = "400 Varnel: " + place + ": " + reason + "\r\n";
    std::vector<std::unique_ptr<TPeerSocket>> clients;
    clients.reserve(3);
    for (int i = 0; i < 3; ++i) {
        clients.push_back(
            std::make_unique<TPeerSocket>(TPeerSocket::Connect(Inside(*window).service().ListeningPort())));
    }
    for (auto& client : clients) {
        QCOMPARE(firstLine(*client), refusal);
    }
    QTRY_COMPARE(FailedConnections(*window), 3);
    QVERIFY(Inside(*window).statusText().endsWith(QString::fromStdString(place + ": " + reason)));

    const QList<CertificateDialog*> dialogs = window->findChildren<CertificateDialog*>();
    QCOMPARE(dialogs.size(), 1);
    CertificateDialog& dialog = *dialogs.front();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isModal());
    QCOMPARE(LabelText(dialog, "reasonLabel"), QString::fromStdString(place + ": " + reason + "."));
    QCOMPARE(LabelText(dialog, "adviceLabel").contains(QStringLiteral("not the certificate you trusted")),
             pinnedBefore);
    QCOMPARE(LabelText(dialog, "subjectLabel"), QStringLiteral("CN=localhost,O=Varnel tests"));
    QCOMPARE(LabelText(dialog, "issuerLabel"), QStringLiteral("CN=localhost,O=Varnel tests"));
    QVERIFY(LabelText(dialog, "notBeforeLabel").endsWith(QStringLiteral(" GMT")));
    QVERIFY(LabelText(dialog, "notAfterLabel").endsWith(QStringLiteral(" GMT")));
    QCOMPARE(LabelText(dialog, "fingerprintLabel"), QString::fromStdString(fingerprint));
    QCOMPARE(dialog.trustButton()->text(), QStringLiteral("&Trust This Certificate"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.cancelButton()->isDefault());

    QTest::mouseClick(trust ? dialog.trustButton() : dialog.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(window->findChildren<CertificateDialog*>().isEmpty());
    const std::optional<TByteString> storedBefore =
        pinnedBefore ? std::optional<TByteString>(otherFingerprint) : std::nullopt;
    QCOMPARE(StoredPin(place), trust ? std::optional<TByteString>(fingerprint) : storedBefore);
    // The decision is the program's own line in the log; trusting answers
    // the failure on the status line.
    const ActivityLog::Entry& decision = Inside(*window).activityLog().entries().back();
    QCOMPARE(decision.connection, 0);
    QVERIFY(!decision.failure);
    const QString trusted = QStringLiteral("The certificate of %1 is trusted; the next connection uses it.")
                                .arg(QString::fromStdString(place));
    QCOMPARE(
        decision.event,
        trust ? trusted + QStringLiteral(" (%1)").arg(QString::fromStdString(fingerprint))
              : QStringLiteral("The certificate of %1 was not trusted").arg(QString::fromStdString(place)));
    if (trust) {
        QCOMPARE(Inside(*window).statusText(), trusted);
        QVERIFY(!Inside(*window).statusShowsFailure());
    } else {
        QVERIFY(Inside(*window).statusText().endsWith(QString::fromStdString(place + ": " + reason)));
    }

    TPeerSocket next = TPeerSocket::Connect(Inside(*window).service().ListeningPort());
    if (trust) {
        QCOMPARE(firstLine(next), std::string("200 tls news server ready\r\n"));
    } else {
        QCOMPARE(firstLine(next), refusal);
        // Refused again, so the dialog comes again.
        QTRY_COMPARE(window->findChildren<CertificateDialog*>().size(), 1);
    }
}

void TestWindowTls::unreadableStoredValue_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asText");  // a text where a number belongs, or the other way round
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("relays");  // Auto Start is on
    QTest::newRow("Use TLS")
        << "Use TLS" << true
        << "Use TLS: expected a number; nothing is relayed until TLS is turned on or off\n"
           "Set the TLS box to say which; Start waits until then."
        << false;
    QTest::newRow("TLS CA File")
        << "TLS CA File" << false
        << "TLS CA File: expected text; nothing is relayed until it is mended (varnel /settings)" << false;
    // The error box ends the sentence, as it does every message.
    QTest::newRow("Show Hints") << "Show Hints" << true
                                << "Show Hints: expected a number; its default is used." << true;
}

// A value that cannot be read is named in the error box and every other
// one loads. Without the TLS settings Start stays disabled, Auto Start
// included, and the bad value is still stored as it was when the window
// closes.
void TestWindowTls::unreadableStoredValue() {
    QFETCH(QString, name);
    QFETCH(bool, asText);
    QFETCH(QString, message);
    QFETCH(bool, relays);
    TempSettings settings;
    settings.writeAddresses({QStringLiteral("news1")});
    settings.writeInteger("Auto Start", 1);
    settings.writeInteger("Show Lights", 0);
    settings.writeInteger("Varnel Port", FreePort());
    {
        TSettingsKey key;
        key.OpenKey(kVarnelKeyPath, true);
        if (asText) {
            key.WriteString(name.toStdString(), "yes");
        } else {
            key.WriteInteger(name.toStdString(), 1);
        }
    }
    TWindowUnderTest window;
    window->show();
    QCOMPARE(window.Messages.Errors, QStringList{message});
    QVERIFY(!Action(*window, "ActionShowLights")->isChecked());
    QCOMPARE(ServerAddress(*window)->currentText(), QStringLiteral("news1"));
    QCOMPARE(Inside(*window).service().Listening(), relays);
    if (!relays) {
        QVERIFY(!Action(*window, "ActionStart")->isEnabled());
        ServerAddress(*window)->setEditText(QStringLiteral("news2"));
        QVERIFY(!Action(*window, "ActionStart")->isEnabled());
        // Only whether TLS is on can the user say; the CA file must be mended.
        Action(*window, "ActionUseTls")->trigger();
        QCOMPARE(Action(*window, "ActionStart")->isEnabled(), name == QStringLiteral("Use TLS"));
    }
    window->close();
    TSettingsKey key;
    QVERIFY(key.OpenKey(kVarnelKeyPath, false));
    if (asText) {
        QCOMPARE(key.ReadString(name.toStdString()), TByteString("yes"));
    } else {
        QCOMPARE(key.ReadInteger(name.toStdString()), 1);
    }
}

// A damaged file may have held "Use TLS" on: Start waits until the user
// has set the TLS box, and the file is never changed.
void TestWindowTls::damagedStoreWaitsForTheTlsBox() {
    TempSettings settings;
    const std::filesystem::path database = DefaultSettingsDatabase();
    std::filesystem::create_directories(database.parent_path());
    const std::string damaged = "not a settings database" + std::string(5000, 'z');
    std::ofstream(database, std::ios::binary) << damaged;
    {
        TWindowUnderTest window;
        window->show();
        QCOMPARE(window.Messages.Errors.size(), 2);
        QVERIFY(window.Messages.Errors[0].contains(QStringLiteral("damaged")));
        QCOMPARE(
            window.Messages.Errors[1],
            QStringLiteral("Use TLS: the settings cannot be read; nothing is relayed until TLS is turned on "
                           "or off\nSet the TLS box to say which; Start waits until then."));
        ServerAddress(*window)->setEditText(QStringLiteral("news1"));
        QVERIFY(!Action(*window, "ActionStart")->isEnabled());
        Action(*window, "ActionUseTls")->trigger();
        QVERIFY(Action(*window, "ActionStart")->isEnabled());
        window->close();
    }
    std::ifstream stored(database, std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(stored), {}), damaged);
}

QTEST_MAIN(TestWindowTls)
#include "tst_window_tls.moc"
