// The fill servers' dialog: the list edited and stored through a real
// settings file in a temporary folder, a stored password that never shows,
// and Test against loopback news servers, its outcome in words while the
// window goes on.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <string>
#include <vector>

#include "app/window/fill_servers_dialog.h"
#include "app/window/main_window.h"
#include "indicators/display_name.h"
#include "loopback_peer.h"
#include "relay/fill_servers.h"
#include "service/fill_server_check.h"
#include "service/relay_service.h"
#include "settings/settings_operations.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Searched for in every line edit's text and in the test result label, so any place the dialog
// shows the stored password makes the tests fail.
constexpr const char* kStoredPassword = "st0red-Secret";

// Greets, answers AUTHINFO USER with 381 and AUTHINFO PASS with pass, until
// the client goes.
void LoginScript(TPeerSocket& s, const std::string& pass) {
    // Each failed send ends the script, so a client that goes early does not leave the loop
    // writing to a dead socket.
    if (!s.SendAll("200 fill ready\r\n")) return;
    for (;;) {
        const std::string line = s.ReadUntil("\n", 10s);
        // An empty read is taken as the client having gone, or as 10 s passing with no command,
        // and ends the session.
        if (line.empty()) return;
        // Every line that is not AUTHINFO USER gets the caller's reply, AUTHINFO PASS included, so
        // one script serves both the accepted (281) and the refused (481) rows.
        const std::string reply = line.starts_with("AUTHINFO USER") ? "381 more" : pass;
        if (!s.SendAll(reply + "\r\n")) return;
    }
}

// Only address, port, user and password are set here; every other field keeps TFillServer's
// default, and the tests set UseTls, Connections or Enabled by hand where they expect them.
TFillServer Stored(const char* address, int port, const char* user = "", const char* password = "") {
    return {.Address = address, .Port = port, .User = user, .Password = password};
}

// Reads the list back from the store, so the checks see what was saved and not the dialog's own
// copy.
std::vector<TFillServer> LoadedFillServers() {
    return LoadSettings().Values.FillServers;
}

// Messages is declared before Dialog, so it is built first and the reference handed to the dialog
// refers to a live object, and it is destroyed only after the dialog.
struct DialogUnderTest {
    // Shown at once, so that focus, visibility and mouse clicks behave as they do on screen.
    explicit DialogUnderTest(std::vector<TFillServer> servers) : Dialog(std::move(servers), Messages) {
        Dialog.show();
    }
    TRecordedMessages Messages;
    FillServersDialog Dialog;

    // Each accessor finds a control by its object name, so renaming a control in the dialog breaks
    // these tests.
    QListWidget* list() const { return Child<QListWidget>(Dialog, "serverList"); }
    QLineEdit* field(const char* name) const { return Child<QLineEdit>(Dialog, name); }
    QSpinBox* number(const char* name) const { return Child<QSpinBox>(Dialog, name); }
    QCheckBox* box(const char* name) const { return Child<QCheckBox>(Dialog, name); }
    void click(const char* button) const {
        QTest::mouseClick(Child<QPushButton>(Dialog, button), Qt::LeftButton);
    }
    void type(const char* name, const QString& text) const {
        QLineEdit* edit = field(name);
        // Selecting all first makes the typed text replace what the field held rather than add to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QString result() const { return Child<QLabel>(Dialog, "testResult")->text(); }
};

}  // namespace

class TestFillServersDialog : public QObject {
    Q_OBJECT
private slots:
    void editsAndOkStoreTheListInOrder();
    void storedPasswordNeverShows_data();
    void storedPasswordNeverShows();
    void serverWithoutAddressIsNotStored();
    void testSaysTheOutcome_data();
    void testSaysTheOutcome();
    void closingDuringATestDropsItsConnection();
    void mnemonicsAreUniqueAndItFitsASmallScreen();
    void windowTakesTheListAtTheNextStart();
};

// Add, move, remove and edit, then OK: the store holds the list in the new
// order, with the password of a server left alone still there.
void TestFillServersDialog::editsAndOkStoreTheListInOrder() {
    // Scoped to this test, so the saves and loads below never touch another test's settings.
    TempSettings settings;
    SaveFillServers(
        {Stored("first.example.org", 119, "me", kStoredPassword), Stored("second.example.org", 119)});
    DialogUnderTest d(LoadedFillServers());
    QCOMPARE(d.list()->count(), 2);

    // Add appends a row after the two loaded ones (row 2), selects it and puts the cursor in the
    // address field, ready for typing.
    d.click("addButton");
    QCOMPARE(d.list()->currentRow(), 2);
    QCOMPARE(d.Dialog.focusWidget(), d.field("addressField"));
    d.type("addressField", QStringLiteral("third.example.org"));
    // Clicked 4 pixels in from the left edge, half way down, rather than at the centre of the
    // caption.
    QTest::mouseClick(d.box("tlsCheckBox"), Qt::LeftButton, {},
                      QPoint(4, d.box("tlsCheckBox")->height() / 2));
    QCOMPARE(d.number("portField")->value(), kDefaultTlsPort);  // the usual port follows TLS
    d.type("userField", QStringLiteral("you"));
    d.type("passwordField", QStringLiteral("typed-Pass"));
    d.number("connectionsField")->setValue(2);
    // The row caption is address:port, then ", TLS" and ", as user" when they apply; the
    // connection count of 2 does not appear in it.
    QCOMPARE(d.list()->currentItem()->text(), QStringLiteral("third.example.org:563, TLS, as you"));

    // Two moves up take the new row from 2 to 1 to 0, and at the top Move Up turns itself off.
    d.click("moveUpButton");
    d.click("moveUpButton");
    QCOMPARE(d.list()->currentRow(), 0);
    QVERIFY(!Child<QPushButton>(d.Dialog, "moveUpButton")->isEnabled());
    // After the moves the order is third, first, second.
    d.list()->setCurrentRow(2);  // second.example.org
    // Unticking Enabled adds ", off" to that row's caption straight away.
    d.box("enabledCheckBox")->setChecked(false);
    QCOMPARE(d.list()->currentItem()->text(), QStringLiteral("second.example.org:119, off"));
    d.list()->setCurrentRow(1);  // first.example.org
    // Removing the first server leaves third and second, the order the store must then hold.
    d.click("removeButton");
    QCOMPARE(d.list()->count(), 2);

    // Return with the focus inside the dialog presses its default button.
    QTest::keyClick(&d.Dialog, Qt::Key_Return);  // OK
    QCOMPARE(d.Dialog.result(), int(QDialog::Accepted));
    // The two servers as edited: third with the TLS port, user, typed password and 2 connections;
    // second with its defaults but Enabled off.
    TFillServer third = Stored("third.example.org", kDefaultTlsPort, "you", "typed-Pass");
    third.UseTls = true;
    third.Connections = 2;
    TFillServer second = Stored("second.example.org", 119);
    second.Enabled = false;
    const std::vector<TFillServer> expected{third, second};
    QVERIFY(LoadedFillServers() == expected);
    // The dialog's own result must match the store exactly, not just be stored.
    QVERIFY(d.Dialog.servers() == expected);

    // Removing the first again keeps the stored password of the one left.
    SaveFillServers({Stored("first.example.org", 119, "me", kStoredPassword)});
    DialogUnderTest again(LoadedFillServers());
    // Accepted without a touch: the password field shows empty, and empty must mean "keep the
    // stored one", not "clear it".
    again.Dialog.accept();
    QCOMPARE(LoadedFillServers().at(0).Password, TByteString(kStoredPassword));
}

void TestFillServersDialog::storedPasswordNeverShows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Each row gives what is typed into the password field and the password the store must hold
    // after OK.
    QTest::newRow("left empty keeps it") << QString() << QString::fromLatin1(kStoredPassword);
    QTest::newRow("typed replaces it") << QStringLiteral("n3w-Pass") << QStringLiteral("n3w-Pass");
    // The backspace character is only a marker for the test body, which types x and then erases
    // it, so the field is edited but left empty.
    QTest::newRow("typed and cleared keeps it")
        << QStringLiteral("\b") << QString::fromLatin1(kStoredPassword);
}

void TestFillServersDialog::storedPasswordNeverShows() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TempSettings settings;
    SaveFillServers(
        {Stored("first.example.org", 119, "me", kStoredPassword), Stored("second.example.org", 119)});
    DialogUnderTest d(LoadedFillServers());
    QLineEdit* password = d.field("passwordField");
    // With a password stored, the field starts empty, says "unchanged" as its placeholder and
    // masks what is typed.
    QCOMPARE(password->text(), QString());
    QCOMPARE(password->placeholderText(), QStringLiteral("unchanged"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    if (typed == QStringLiteral("\b")) {
        QTest::keyClicks(password, QStringLiteral("x"));
        QTest::keyClick(password, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(password, typed);
    }
    // Away and back: the stored one still stays out of the field.
    d.list()->setCurrentRow(1);
    QCOMPARE(password->placeholderText(), QString());  // nothing stored there
    // Back on the first row, the typed text is still there, kept per row, while the stored
    // password stays out.
    d.list()->setCurrentRow(0);
    QCOMPARE(password->text(), typed == QStringLiteral("\b") ? QString() : typed);
    // Every line edit in the dialog is checked, not just the password field, with the field's
    // object name as the failure message.
    for (const QLineEdit* field : d.Dialog.findChildren<QLineEdit*>()) {
        QVERIFY2(!field->text().contains(QLatin1String(kStoredPassword)), qPrintable(field->objectName()));
    }
    d.Dialog.accept();
    // TextBytes turns the expected text into the stored byte form for the comparison.
    QCOMPARE(LoadedFillServers().at(0).Password, TextBytes(stored));
}

void TestFillServersDialog::serverWithoutAddressIsNotStored() {
    TempSettings settings;
    SaveFillServers({Stored("first.example.org", 119)});
    DialogUnderTest d(LoadedFillServers());
    d.click("addButton");
    // Accept is refused: the error names the empty server by its 1-based position (2), the dialog
    // stays open with that row (row 1) selected, and the store keeps its one server.
    d.Dialog.accept();
    QCOMPARE(d.Messages.Errors,
             QStringList{QStringLiteral("Fill server 2 has no address: give it one, or remove it.")});
    QVERIFY(d.Dialog.isVisible());
    QCOMPARE(d.list()->currentRow(), 1);
    QCOMPARE(LoadedFillServers().size(), std::size_t{1});
}

void TestFillServersDialog::testSaysTheOutcome_data() {
    QTest::addColumn<QString>("passReply");  // empty: nobody listens
    QTest::addColumn<QString>("expected");   // a regular expression; %1 is the port
    // The elapsed time is whole seconds, a point and two decimals, such as "0.03 s".
    QTest::newRow("logged in") << QStringLiteral("281 welcome")
                               << QStringLiteral(
                                      "^Connected and logged in to 127\\.0\\.0\\.1:%1 in \\d+\\.\\d\\d s$");
    QTest::newRow("login refused") << QStringLiteral("481 Authentication failed")
                                   << QStringLiteral("^Login refused: 481 Authentication failed$");
    // An empty reply marks the closed-port row; the body then points the dialog at an unused port
    // instead of the loopback server.
    QTest::newRow("closed port") << QString() << QStringLiteral("^Could not connect: connection refused$");
}

// The window goes on while the test runs; the words come well within the
// test's own 10 s, a closed port's at once.
void TestFillServersDialog::testSaysTheOutcome() {
    QFETCH(QString, passReply);
    QFETCH(QString, expected);
    TempSettings settings;
    // Declared before the server, so it is destroyed after it, and the script's reference to it
    // stays valid while any session runs.
    const std::string pass = passReply.toStdString();
    TLoopbackNewsServer server([&pass](TPeerSocket& s) { LoginScript(s, pass); });
    const int port = passReply.isEmpty() ? UnusedPort() : server.Port();
    // Built from a list in hand rather than from the store; the settings only keep the test away
    // from real ones.
    DialogUnderTest d({Stored("127.0.0.1", port, "me", kStoredPassword)});

    d.click("testButton");
    // The "Testing" text and the disabled button appear as soon as the click returns, before any
    // outcome, because the check runs while the window goes on.
    QVERIFY(d.result().startsWith(QStringLiteral("Testing 127.0.0.1:%1").arg(port)));
    QVERIFY(!Child<QPushButton>(d.Dialog, "testButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!d.result().startsWith(QStringLiteral("Testing")), 5000);
    // The fetched pattern is edited in place: with port 40123, "%1" becomes "40123" before the
    // pattern is compiled.
    QVERIFY2(QRegularExpression(expected.replace(QStringLiteral("%1"), QString::number(port)))
                 .match(d.result())
                 .hasMatch(),
             qPrintable(d.result()));
    QVERIFY(!d.result().contains(QLatin1String(kStoredPassword)));
    // Once the outcome is shown, the button is back on for another test.
    QVERIFY(Child<QPushButton>(d.Dialog, "testButton")->isEnabled());
}

// A server that never greets: closing the dialog ends the test at once, its
// connection with it, and its outcome goes nowhere.
void TestFillServersDialog::closingDuringATestDropsItsConnection() {
    TempSettings settings;
    // The peer sends nothing and waits up to 10 s for the client to close.
    TLoopbackNewsServer silent([](TPeerSocket& s) { s.ClosedWithoutBytes(10s); });
    QElapsedTimer closing;
    {
        DialogUnderTest d({Stored("127.0.0.1", silent.Port())});
        d.click("testButton");
        // Waiting for the accept makes sure the test is under way when the dialog goes.
        QVERIFY(silent.WaitAccepted(1));
        closing.start();
    }
    // Cancelled, not run out: well within the test's own time.
    QVERIFY(closing.elapsed() < kFillCheckTime.count() / 2);
    QVERIFY(silent.WaitFinished(1));
    // Pending events run after the dialog is gone, so an outcome still on its way would be
    // delivered now.
    DeliverEventsSoFar();
}

void TestFillServersDialog::mnemonicsAreUniqueAndItFitsASmallScreen() {
    TempSettings settings;
    DialogUnderTest d({Stored("first.example.org", 119)});
    QSet<QChar> keys;
    // Captures the character after an ampersand when that character is not itself an ampersand;
    // only the first such match in each caption counts.
    const QRegularExpression key(QStringLiteral("&([^&])"));
    QStringList captions;
    for (const QLabel* label : d.Dialog.findChildren<QLabel*>()) captions << label->text();
    for (const QAbstractButton* button : d.Dialog.findChildren<QAbstractButton*>())
        captions << button->text();
    for (const QString& caption : captions) {
        const QRegularExpressionMatch match = key.match(caption);
        if (!match.hasMatch()) continue;
        // Lower-cased, so that "S" and "s" count as the same key.
        const QChar letter = match.captured(1).at(0).toLower();
        QVERIFY2(!keys.contains(letter), qPrintable(caption));
        keys.insert(letter);
    }
    // At least 15 distinct keys, so dropping mnemonics from the captions does not pass unnoticed.
    QVERIFY(keys.size() >= 15);
    // 1024 × 600, less a panel and a title bar.
    QVERIFY(d.Dialog.sizeHint().width() <= 1024);
    // 540 is 600 less 60 for the panel and title bar; the height is printed on failure.
    QVERIFY2(d.Dialog.sizeHint().height() <= 540, qPrintable(QString::number(d.Dialog.sizeHint().height())));
}

// Options > Fill Servers… opens the dialog; what OK stores, the next Start
// hands the relays.
void TestFillServersDialog::windowTakesTheListAtTheNextStart() {
    TempSettings settings;
    TLoopbackNewsServer news(GreetThenAnswer);
    TWindowUnderTest window;
    Action(*window, "fillServers")->trigger();
    // The dialog is looked up as a child of the window, so the window must make itself the
    // dialog's parent.
    auto* dialog = window->findChild<FillServersDialog*>();
    QVERIFY(dialog != nullptr);
    // Waited for, since the dialog may be shown only after the trigger returns.
    QTRY_VERIFY(dialog->isVisible());
    QTest::mouseClick(Child<QPushButton>(*dialog, "addButton"), Qt::LeftButton);
    QTest::keyClicks(Child<QLineEdit>(*dialog, "addressField"), QStringLiteral("fill.example.org"));
    // Return presses OK, which must store the new server at once, before any Start.
    QTest::keyClick(dialog, Qt::Key_Return);
    QCOMPARE(LoadedFillServers().size(), std::size_t{1});

    StartRelayingTo(*window, news.Port());
    QVERIFY(window->isListening());
    // What the relay service was given at Start: one fill server, with the host typed into the
    // dialog.
    const std::shared_ptr<TFillServers>& fills = Inside(*window).service().ConnectionSettings().FillServers;
    QVERIFY(fills != nullptr);
    QCOMPARE(fills->Count(), std::size_t{1});
    QCOMPARE(fills->Server(0).Host, std::string("fill.example.org"));
}

QTEST_MAIN(TestFillServersDialog)
#include "tst_fill_servers_dialog.moc"
