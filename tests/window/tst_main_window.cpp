// The main window against a real listener and a real settings file: the
// Stopped and Listening states, Start's rule, the address list, errors,
// the options and their stored values, hints, and the command line.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <string>

#include "app/cmdline/command_line.h"
#include "app/window/help_viewer.h"
#include "app/window/option_captions.h"
#include "app/window/tray_tip.h"
#include "app/window/window_mode.h"
#include "service/relay_service.h"
#include "services/about_window.h"
#include "test_http_server.h"
#include "tls_peer.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void designDefaults();
    void keyboardOrder();
    void startAndStopMoveEveryElement();
    void startRule_data();
    void startRule();
    void portInUseShowsTheSocketError();
    void storedTlsIsTakenAtStartAndKept_data();
    void storedTlsIsTakenAtStartAndKept();
    void storedIdleLimitReachesTheRelays();
    void recentAddresses_data();
    void recentAddresses();
    void optionToggleIsStored_data();
    void optionToggleIsStored();
    void eachCaptionNamesItsOption();
    void controlsExecuteTheirAction_data();
    void controlsExecuteTheirAction();
    void attachmentsAreTwoRadioItems();
    void stayOnTopFollowsItsOption();
    void showHints_data();
    void showHints();
    void commandLine_data();
    void commandLine();
    void exitWhileListeningStopsThenCloses();
    void autoStartAtFirstShow_data();
    void autoStartAtFirstShow();
    void helpContexts_data();
    void helpContexts();
    void trayTip_data();
    void trayTip();
    void minimizeWithoutATray_data();
    void minimizeWithoutATray();
    void trayBringsTheWindowBack_data();
    void trayBringsTheWindowBack();
    void stayOnTopSurvivesTheTray();
    void savedPositionComesBackEqual();
    void keyboardStartsStopsAndQuits_data();
    void keyboardStartsStopsAndQuits();
    void servicesFollowTheSite_data();
    void servicesFollowTheSite();
    void checkForUpdateWaitsForTheAnswer();
    void helpWithoutABrowserOpensInVarnel();
    void firstRunGuides_data();
    void firstRunGuides();
    void badAllowedClientsSaySoAtStart();
    void longStatusWraps_data();
    void longStatusWraps();
    void commandLineUsageLinesUp();
};

void TestMainWindow::designDefaults() {
    TempSettings settings;
    TWindowUnderTest window;
    // The title joins the program name and the host of the distributor's site given to the window.
    QCOMPARE(window->windowTitle(), QStringLiteral("Varnel - www.varnel.example.org"));
    QCOMPARE(LocalPort(*window)->value(), 1119);  // 119 would need administrator rights
    QCOMPARE(LocalAddress(*window)->text(), QStringLiteral("localhost"));
    QVERIFY(LocalAddress(*window)->isReadOnly());
    QCOMPARE(RemotePort(*window)->value(), 119);
    QCOMPARE(LocalPort(*window)->minimum(), 1);
    QCOMPARE(LocalPort(*window)->maximum(), 65535);
    QCOMPARE(StartButton(*window)->text(), QStringLiteral("&Start"));
    QCOMPARE(StopButton(*window)->text(), QStringLiteral("Sto&p"));
    QCOMPARE(StartButton(*window)->toolTip(), QStringLiteral("Start Varnel (Allow connections)"));
    QCOMPARE(DecodeBox(*window)->text(), QStringLiteral("yEnc &Decode"));
    QVERIFY(DecodeBox(*window)->isChecked());
    // While stopped, Stop is off, and Start is off too because the address starts empty.
    QVERIFY(!Action(*window, "ActionStop")->isEnabled());
    QVERIFY(!Action(*window, "ActionStart")->isEnabled());  // empty address
    QVERIFY(Action(*window, "ActionAttachmentsAsUu")->isChecked());
    QVERIFY(!Action(*window, "ActionAttachmentsAsMime")->isChecked());
    // Exactly 26 actions have object names starting with "Action"; adding, removing or renaming
    // one changes this count.
    QCOMPARE(window->findChildren<QAction*>(QRegularExpression("^Action")).size(), 26);
}

void TestMainWindow::keyboardOrder() {
    TempSettings settings;
    TWindowUnderTest window;
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    // The window must be active for focus and Tab to move as they do on screen.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Window.get()));
    ServerAddress(*window)->setFocus();
    // Stop is disabled while stopped, so Tab passes it by.
    const QList<QWidget*> order = {
        ServerAddress(*window), RemotePort(*window), Child<QCheckBox>(*window, "cbTls"),
        LocalAddress(*window),  LocalPort(*window),  StartButton(*window),
        DecodeBox(*window)};
    // Each step checks where the focus is and then presses Tab from there, so the order is
    // followed one hop at a time.
    for (QWidget* expected : order) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // An inner child of the expected control also counts, since editable combo boxes and spin
        // boxes put the focus on their own editor.
        QVERIFY2(focused == expected || expected->isAncestorOf(focused),
                 qPrintable(expected->objectName() + " / " + focused->objectName()));
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

void TestMainWindow::startAndStopMoveEveryElement() {
    TempSettings settings;
    TWindowUnderTest window;
    // A port free at this moment, so Start can listen without clashing with other tests.
    const int port = FreePort();
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(port);
    Action(*window, "ActionStart")->trigger();

    QVERIFY(window.Messages.Errors.isEmpty());
    QVERIFY(Inside(*window).service().Listening());
    QCOMPARE(Inside(*window).service().ListeningAddress(), std::string("127.0.0.1"));
    QVERIFY(!Action(*window, "ActionStart")->isEnabled());
    QVERIFY(Action(*window, "ActionStop")->isEnabled());
    // Run Locally Only, the server address and both ports are locked while listening, so none of
    // them can change under a running listener.
    QVERIFY(!Action(*window, "ActionRunLocallyOnly")->isEnabled());
    QVERIFY(!ServerAddress(*window)->isEnabled());
    QVERIFY(!RemotePort(*window)->isEnabled());
    QVERIFY(!LocalPort(*window)->isEnabled());
    QCOMPARE(LocalAddress(*window)->text(), QStringLiteral("127.0.0.1"));
    // The one-second timer runs only while listening and stops with Stop.
    QVERIFY(Inside(*window).motdTimer().isActive());
    QCOMPARE(Inside(*window).motdTimer().interval(), 1000);
    QCOMPARE(Inside(*window).trayTipText(),
             QStringLiteral("Varnel: newsreaders connect to 127.0.0.1:%1, relayed to news1:119").arg(port));
    // A successful Start saves the local port and the address typed as the first recent address.
    QCOMPARE(settings.integer("Varnel Port"), std::optional<std::int32_t>(port));
    QCOMPARE(settings.string("Address0"), std::optional<TByteString>("news1"));

    Action(*window, "ActionStop")->trigger();
    QVERIFY(!Inside(*window).service().Listening());
    QVERIFY(Action(*window, "ActionStart")->isEnabled());
    QVERIFY(!Action(*window, "ActionStop")->isEnabled());
    QVERIFY(Action(*window, "ActionRunLocallyOnly")->isEnabled());
    QVERIFY(ServerAddress(*window)->isEnabled());
    QVERIFY(RemotePort(*window)->isEnabled());
    QVERIFY(LocalPort(*window)->isEnabled());
    QCOMPARE(LocalAddress(*window)->text(), QStringLiteral("localhost"));
    QVERIFY(!Inside(*window).motdTimer().isActive());
    QCOMPARE(Inside(*window).trayTipText(), QStringLiteral("Varnel: stopped; news server news1:119"));
}

void TestMainWindow::startRule_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    // A single blank enables Start: the rule is "any text at all", with no trimming.
    QTest::newRow("a blank counts") << QStringLiteral(" ") << true;
    QTest::newRow("one character") << QStringLiteral("n") << true;
}

void TestMainWindow::startRule() {
    QFETCH(QString, address);
    QFETCH(bool, enabled);
    TempSettings settings;
    TWindowUnderTest window;
    // Typing something first and then setting the row's text checks the rule on a change,
    // including the change back to empty.
    ServerAddress(*window)->setEditText(QStringLiteral("typed first"));
    ServerAddress(*window)->setEditText(address);
    QCOMPARE(Action(*window, "ActionStart")->isEnabled(), enabled);
    QCOMPARE(StartButton(*window)->isEnabled(), enabled);

    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    // Start must listen only when it was enabled, and an empty address gives no error either way.
    QCOMPARE(Inside(*window).service().Listening(), enabled);
    QVERIFY(window.Messages.Errors.isEmpty());  // a disabled Start shows nothing
}

void TestMainWindow::portInUseShowsTheSocketError() {
    TempSettings settings;
    QTcpServer occupant;
    // Port 0 lets the system pick a free port, which the occupant then holds for the rest of the
    // test.
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    TWindowUnderTest window;
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(occupant.serverPort());
    Action(*window, "ActionStart")->trigger();

    QCOMPARE(window.Messages.Errors.size(), 1);
    // In words, with the port and what to do.
    const QString words =
        QStringLiteral(
            "Port %1 is in use by another program. Choose another Varnel Port, or end that program.")
            .arg(occupant.serverPort());
    QCOMPARE(window.Messages.Errors.front(), words);
    // The same words go to the activity log after "Start failed: ".
    QVERIFY(Inside(*window).activityLog().text().contains(QStringLiteral("Start failed: ") + words));
    QVERIFY(!Inside(*window).service().Listening());
    QVERIFY(Action(*window, "ActionStart")->isEnabled());
    QVERIFY(!Action(*window, "ActionStop")->isEnabled());
    QVERIFY(!Inside(*window).motdTimer().isActive());
    // The typed address joins the recent list only when Start succeeds, so a failed Start leaves
    // the list empty.
    QCOMPARE(ServerAddress(*window)->count(), 0);           // the list is unchanged
    QVERIFY(!settings.integer("Varnel Port").has_value());  // nothing saved
}

void TestMainWindow::storedTlsIsTakenAtStartAndKept_data() {
    QTest::addColumn<bool>("caFileExists");
    QTest::newRow("CaFileThere") << true;
    QTest::newRow("CaFileMissing") << false;
}

// What is stored must reach the check box and the listener at Start and
// survive the save that follows, and a CA file that
// cannot be used is the standard error box, with nothing started or saved.
void TestMainWindow::storedTlsIsTakenAtStartAndKept() {
    QFETCH(bool, caFileExists);
    TempSettings settings;
    QTemporaryDir folder;
    // A path inside a fresh temporary folder; in the missing row nothing is written there.
    const std::string caFile = (folder.path() + "/ca.pem").toStdString();
    if (caFileExists) {
        QFile file(QString::fromStdString(caFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(TTestCertificates::Get().CaPem));
    }
    settings.writeInteger("Use TLS", 1);
    {
        // The CA path is written straight into the settings key, beside the "Use TLS" value set
        // above.
        TSettingsKey key;
        key.OpenKey(kVarnelKeyPath, true);
        key.WriteString("TLS CA File", caFile);
    }
    TWindowUnderTest window;
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    // A missing CA file gives a single error with the path, and neither listening nor saving the
    // port happens.
    if (!caFileExists) {
        QCOMPARE(window.Messages.Errors,
                 QStringList{QString::fromStdString("TLS CA File not found: " + caFile + ".")});
        QVERIFY(!Inside(*window).service().Listening());
        QVERIFY(!settings.integer("Varnel Port").has_value());
        return;
    }
    QVERIFY(window.Messages.Errors.isEmpty());
    // The stored TLS choice ticks Use TLS and reaches the listener's settings; the save that Start
    // makes keeps both values.
    QVERIFY(Action(*window, "ActionUseTls")->isChecked());
    QVERIFY(Inside(*window).service().ConnectionSettings().UseTls);
    QCOMPARE(Inside(*window).service().ConnectionSettings().CaFile, caFile);
    QCOMPARE(settings.integer("Use TLS"), std::optional<std::int32_t>(1));
    QCOMPARE(settings.string("TLS CA File"), std::optional<TByteString>(caFile));
}

// "Idle Minutes" is set by hand in the store: the window hands it to the
// relays at Start and its own save leaves it as it was.
void TestMainWindow::storedIdleLimitReachesTheRelays() {
    TempSettings settings;
    settings.writeInteger("Idle Minutes", 7);
    TWindowUnderTest window;
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    // 7 minutes reaches the relays as 420000 ms.
    QCOMPARE(Inside(*window).service().ConnectionSettings().IdleTimeout,
             std::chrono::milliseconds(std::chrono::minutes(7)));
    // The window's save at Start leaves the value it does not show as it was.
    QCOMPARE(settings.integer("Idle Minutes"), std::optional<std::int32_t>(7));
}

void TestMainWindow::recentAddresses_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");

    // ten holds host0 to host9, and fifteen holds host0 to host14.
    QStringList ten;
    for (int i = 0; i < 10; ++i) {
        ten << QStringLiteral("host%1").arg(i);
    }
    QStringList fifteen = ten;
    for (int i = 10; i < 15; ++i) {
        fifteen << QStringLiteral("host%1").arg(i);
    }
    // eleventh is "fresh" followed by host0 to host8: the new address goes first and host9, the
    // oldest, falls off the end to keep ten.
    QStringList eleventh = ten;
    eleventh.prepend(QStringLiteral("fresh"));
    eleventh.removeLast();
    // moved is host12 followed by host0 to host11, host13 and host14: fifteen entries, the match
    // moved to the front and nothing cut.
    QStringList moved = fifteen;
    moved.move(12, 0);

    QTest::newRow("new address on an empty list")
        << QStringList() << QStringLiteral("news1") << QStringList{QStringLiteral("news1")}
        << QStringLiteral("news1");
    // "newshost" matches the stored "NewsHost", which moves to the front and is shown as stored.
    QTest::newRow("match ignores case, stored case wins")
        << QStringList{QStringLiteral("other"), QStringLiteral("NewsHost")} << QStringLiteral("newshost")
        << QStringList{QStringLiteral("NewsHost"), QStringLiteral("other")} << QStringLiteral("NewsHost");
    QTest::newRow("eleventh address drops the oldest")
        << ten << QStringLiteral("fresh") << eleventh << QStringLiteral("fresh");
    QTest::newRow("a long loaded list is not cut by a match")
        << fifteen << QStringLiteral("HOST12") << moved << QStringLiteral("host12");
}

void TestMainWindow::recentAddresses() {
    QFETCH(QStringList, stored);
    QFETCH(QString, typed);
    QFETCH(QStringList, list);
    QFETCH(QString, text);
    TempSettings settings;
    // The recent list as it would be stored by an earlier run.
    settings.writeAddresses(stored);

    TWindowUnderTest window;
    ServerAddress(*window)->setEditText(typed);
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(window.Messages.Errors.isEmpty());

    QStringList shown;
    for (int i = 0; i < ServerAddress(*window)->count(); ++i) {
        shown << ServerAddress(*window)->itemText(i);
    }
    QCOMPARE(shown, list);
    QCOMPARE(ServerAddress(*window)->currentText(), text);
    // The connection goes where the user typed, as typed.
    QCOMPARE(Inside(*window).service().ConnectionSettings().RemoteAddress, typed.toStdString());
    // The count and the first and last numbered keys; with 15 entries these are Address0 and
    // Address14.
    QCOMPARE(settings.integer("Addresses Saved"), std::optional<std::int32_t>(list.size()));
    QCOMPARE(settings.string("Address0"), std::optional<TByteString>(list.front().toStdString()));
    const std::string last = "Address" + std::to_string(list.size() - 1);
    QCOMPARE(settings.string(last), std::optional<TByteString>(list.back().toStdString()));
}

void TestMainWindow::optionToggleIsStored_data() {
    // Each row names the action's object name, the settings value it is stored under and its
    // default.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("designDefault");
    QTest::newRow("Stay on Top") << "ActionStayonTop"
                                 << "Stay On Top" << false;
    QTest::newRow("Show Hints") << "ActionShowHints"
                                << "Show Hints" << true;
    QTest::newRow("Save Window Position") << "ActionSaveWindowPos"
                                          << "Save Window Pos" << false;
    QTest::newRow("Minimize to Tray") << "ActionMinimizetoSystemTray"
                                      << "Minimize To Tray" << true;
    QTest::newRow("Run Locally Only") << "ActionRunLocallyOnly"
                                      << "Run Locally" << true;
    QTest::newRow("Auto Start") << "ActionAutoStart"
                                << "Auto Start" << false;
    QTest::newRow("Auto Minimize") << "ActionStartMinimized"
                                   << "Start Minimized" << false;
    QTest::newRow("yEnc Decode") << "ActionyEncDecode"
                                 << "Decode" << true;
    QTest::newRow("Show Progress Bar") << "ActionShowProgressBar"
                                       << "Show Progress Bar" << true;
    QTest::newRow("Show Lights") << "ActionShowLights"
                                 << "Show Lights" << true;
    QTest::newRow("Show Filename") << "ActionShowFilename"
                                   << "Show Filename" << true;
}

void TestMainWindow::optionToggleIsStored() {
    QFETCH(QString, action);
    QFETCH(QString, value);
    QFETCH(bool, designDefault);
    TempSettings settings;
    {
        TWindowUnderTest window;
        auto* option = window->findChild<QAction*>(action);
        QVERIFY(option != nullptr);
        QCOMPARE(option->isChecked(), designDefault);
        option->trigger();
        QCOMPARE(option->isChecked(), !designDefault);
        // Stored as 1 or 0: the opposite of the default after one trigger.
        QCOMPARE(settings.integer(value.toStdString()), std::optional<std::int32_t>(designDefault ? 0 : 1));
        // Every toggle stores every option.
        QCOMPARE(settings.integer("Show Filename").has_value(), true);
        QVERIFY(window.Messages.Errors.isEmpty());
    }
    TWindowUnderTest reopened;
    // A new window must start with the stored value, not the default.
    QCOMPARE(reopened->findChild<QAction*>(action)->isChecked(), !designDefault);
}

// The window's captions are keyed by the option: each action shows its own
// option's caption and flips that option alone.
void TestMainWindow::eachCaptionNamesItsOption() {
    TempSettings settings;
    TWindowUnderTest window;
    // kOptionTable is walked in order, and each option's caption entry gives the action's name,
    // caption and hint.
    for (const TOptionInfo& info : kOptionTable) {
        const TOptionCaption& caption = OptionCaption(info.Option);
        QAction* action = Action(*window, caption.ActionName);
        // Mnemonic ampersands are removed before comparing with the plain caption.
        QCOMPARE(action->text().remove(QLatin1Char('&')), QString::fromUtf8(caption.Caption));
        QCOMPARE(action->statusTip(), QString::fromUtf8(caption.Hint));
        const bool before = window->option(info.Option);
        if (!action->isEnabled()) continue;  // Close to Tray waits for Keep Tray Icon
        action->trigger();
        QCOMPARE(window->option(info.Option), !before);
        // Triggered again to put the option back, so each later option starts from the defaults.
        action->trigger();
    }
}

void TestMainWindow::controlsExecuteTheirAction_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("check box") << "cbDecode";
    QTest::newRow("tray menu item") << "trayDecodeItem";
    QTest::newRow("the action itself") << "ActionyEncDecode";
}

// Each way of using yEnc Decode flips it exactly once and stores it.
void TestMainWindow::controlsExecuteTheirAction() {
    QFETCH(QString, control);
    TempSettings settings;
    TWindowUnderTest window;
    // Shown, so that a mouse click reaches the check box.
    window->show();
    QSignalSpy flips(Action(*window, "ActionyEncDecode"), &QAction::toggled);
    // Decode starts on, so the first use turns it off and the second turns it back on: on is true
    // only for even uses.
    for (int use = 1; use <= 2; ++use) {
        // A name that is not a check box is an action, whether the tray menu item or the main
        // action.
        if (auto* box = window->findChild<QCheckBox*>(control)) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        } else {
            window->findChild<QAction*>(control)->trigger();
        }
        const bool on = use % 2 == 0;
        // The toggled count must equal the number of uses, so one click never flips the option
        // twice through its linked controls.
        QCOMPARE(flips.size(), use);
        QCOMPARE(Action(*window, "ActionyEncDecode")->isChecked(), on);
        QCOMPARE(DecodeBox(*window)->isChecked(), on);
        QCOMPARE(window->findChild<QAction*>("trayDecodeItem")->isChecked(), on);
        QCOMPARE(settings.integer("Decode"), std::optional<std::int32_t>(on ? 1 : 0));
    }
}

// "Attachments as" in the Options menu and the tray menu: UU and MIME, one
// of them checked, stored as the number "Attachments As".
void TestMainWindow::attachmentsAreTwoRadioItems() {
    TempSettings settings;
    {
        TWindowUnderTest window;
        QAction* uu = Action(*window, "ActionAttachmentsAsUu");
        QAction* mime = Action(*window, "ActionAttachmentsAsMime");
        // Both menus hold the very same two action objects, UU first, so a choice in one shows in
        // the other.
        for (const char* menuName : {"attachmentsMenu", "trayAttachmentsMenu"}) {
            auto* menu = window->findChild<QMenu*>(QLatin1String(menuName));
            QVERIFY(menu != nullptr);
            QCOMPARE(menu->actions(), (QList<QAction*>{uu, mime}));
        }
        QVERIFY(uu->actionGroup() != nullptr && uu->actionGroup()->isExclusive());
        QVERIFY(uu->isChecked() && !mime->isChecked());
        // Ends on MIME, which the reopened window must then show checked.
        for (QAction* chosen : {mime, uu, mime}) {
            chosen->trigger();
            QVERIFY(chosen->isChecked());
            QCOMPARE(uu->isChecked(), chosen == uu);
            QCOMPARE(mime->isChecked(), chosen == mime);
            QCOMPARE(settings.integer("Attachments As"), std::optional<std::int32_t>(chosen == mime ? 1 : 0));
        }
        QVERIFY(window.Messages.Errors.isEmpty());
    }
    TWindowUnderTest reopened;
    QVERIFY(Action(*reopened, "ActionAttachmentsAsMime")->isChecked());
    QVERIFY(!Action(*reopened, "ActionAttachmentsAsUu")->isChecked());
}

void TestMainWindow::stayOnTopFollowsItsOption() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    // Moved to a known place first, so the position can be compared after the flag changes.
    window->move(200, 150);
    const QPoint before = window->pos();
    Action(*window, "ActionStayonTop")->trigger();
    // Changing a top-level widget's window flags hides it in Qt, so the checks require it shown
    // again and in the same place.
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), before);
    Action(*window, "ActionStayonTop")->trigger();
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window->isVisible());
}

void TestMainWindow::showHints_data() {
    QTest::addColumn<bool>("hints");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestMainWindow::showHints() {
    QFETCH(bool, hints);
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    // Waiting for exposure before sending the help event, since an unexposed window shows no
    // tooltip.
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    if (!hints) {
        Action(*window, "ActionShowHints")->trigger();
    }
    // Any tip still up is hidden first, so the check sees only what this event brings.
    QToolTip::hideText();
    QWidget* control = RemotePort(*window);
    const QPoint inside = control->rect().center();
    // A tooltip event sent straight to the centre of the remote port field, as a mouse rest there
    // would send.
    QHelpEvent help(QEvent::ToolTip, inside, control->mapToGlobal(inside));
    QApplication::sendEvent(control, &help);
    QCOMPARE(QToolTip::isVisible(), hints);
    if (hints) {
        QCOMPARE(QToolTip::text(), QStringLiteral("Remote news port (Default is 119)"));
    }
    QToolTip::hideText();
}

void TestMainWindow::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("remotePort");
    QTest::addColumn<bool>("tls");
    QTest::newRow("overrides fill the fields")
        << QStringList{"/ADDRESS:NewsHost", "/r:$77"} << "NewsHost" << 119 << false;
    // /tls alone leaves the address empty and turns the remote port to 563.
    QTest::newRow("TLS takes the news server's TLS port") << QStringList{"/tls"} << "" << 563 << true;
}

// The entry parses the command line and hands the window what it loaded;
// a command line in error never makes a window (tst_window_start).
void TestMainWindow::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, address);
    QFETCH(int, remotePort);
    QFETCH(bool, tls);
    TempSettings settings;
    const TCommandLineResult parsed = ParseArguments(args);
    QVERIFY(parsed.Error.empty());
    // The window gets only what the parser produced, not the raw arguments.
    TWindowUnderTest window(parsed.Overrides);
    QVERIFY(window.Messages.CommandLineErrors.isEmpty());
    QCOMPARE(ServerAddress(*window)->currentText(), address);
    QCOMPARE(RemotePort(*window)->value(), remotePort);
    QCOMPARE(Action(*window, "ActionUseTls")->isChecked(), tls);
}

void TestMainWindow::exitWhileListeningStopsThenCloses() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    // Counts the window's closed signal, which Exit must send once.
    QSignalSpy closed(window.Window.get(), &MainWindow::closed);

    Action(*window, "ActionExit")->trigger();
    QVERIFY(!Inside(*window).service().Listening());
    QVERIFY(!Inside(*window).motdTimer().isActive());
    QCOMPARE(closed.size(), 1);
    QVERIFY(!window->isVisible());
    // The close saved the window state, so "Maximized" is stored as 0.
    QCOMPARE(settings.integer("Maximized"),
             std::optional<std::int32_t>(0));  // the close saved the window state
}

void TestMainWindow::autoStartAtFirstShow_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("listening");
    QTest::newRow("with a stored address") << QStringList{QStringLiteral("news1")} << true;
    QTest::newRow("without an address, silently nothing") << QStringList() << false;
}

void TestMainWindow::autoStartAtFirstShow() {
    QFETCH(QStringList, stored);
    QFETCH(bool, listening);
    TempSettings settings;
    settings.writeAddresses(stored);
    // Auto Start on, with a free local port stored for it.
    settings.writeInteger("Auto Start", 1);
    settings.writeInteger("Varnel Port", FreePort());

    TWindowUnderTest window;
    QVERIFY(!Inside(*window).service().Listening());  // not before the window shows
    window->show();
    QCOMPARE(Inside(*window).service().Listening(), listening);
    QVERIFY(window.Messages.Errors.isEmpty());
    // Stopped and hidden, then shown again: a later showing must not start again.
    Action(*window, "ActionStop")->trigger();
    window->hide();
    window->show();  // back from the tray: Auto Start belongs to the first showing
    QVERIFY(!Inside(*window).service().Listening());
}

void TestMainWindow::helpContexts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("context");
    // The context number each control's F1 asks for; both port fields share 3.
    QTest::newRow("server address") << "edtServerName" << 4;
    QTest::newRow("remote port") << "sedtPort" << 3;
    QTest::newRow("local address") << "edtProxyName" << 6;
    QTest::newRow("local port") << "sedtProxyPort" << 3;
    QTest::newRow("Start") << "btnStart" << 4;
    QTest::newRow("Decode") << "cbDecode" << 2;
}

// The help page lies beside the test, as beside the program.
void TestMainWindow::helpContexts() {
    QFETCH(QString, control);
    QFETCH(int, context);
    TempSettings settings;
    TWindowUnderTest window;
    // The Contents item and its separator are visible because the help page is found beside the
    // test.
    QVERIFY(Action(*window, "ActionContents")->isVisible());
    QVERIFY(Action(*window, "ContentsSep")->isVisible());
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    window->show();
    auto* widget = window->findChild<QWidget*>(control);
    // F1 on the control records its context, then Contents records 1, so the two are expected in
    // that order.
    QTest::keyClick(widget, Qt::Key_F1);
    Action(*window, "ActionContents")->trigger();
    QCOMPARE(window.Messages.HelpContexts, (std::vector<int>{context, 1}));
}

void TestMainWindow::trayTip_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("tip");
    // 130 characters, so the tip built around it is longer than 127.
    const QString longName = QString(130, QLatin1Char('n'));
    // With no server the tip is just "Varnel", even with TLS on (see the last row).
    QTest::newRow("no server") << QString() << false << QStringLiteral("127.0.0.1")
                               << QStringLiteral("Varnel");
    QTest::newRow("stopped") << "news1" << false << "localhost"
                             << "Varnel: stopped; news server news1:119";
    QTest::newRow("listening locally")
        << "news.example.net" << true << "127.0.0.1"
        << "Varnel: newsreaders connect to 127.0.0.1:1119, relayed to news.example.net:119 (TLS)";
    // An empty local address still takes the listening wording and gives ":1119".
    QTest::newRow("no address resolved") << "news1" << false << ""
                                         << "Varnel: newsreaders connect to :1119, relayed to news1:119";
    // Only "localhost" written exactly gives the stopped wording; "LocalHost" is treated as a
    // listening address.
    QTest::newRow("case matters") << "news1" << false << "LocalHost"
                                  << "Varnel: newsreaders connect to LocalHost:1119, relayed to news1:119";
    // Too long: what is shown is the first 127 characters of the full text.
    QTest::newRow("cut to 127") << longName << false << "127.0.0.1"
                                << QStringLiteral(
                                       "Varnel: newsreaders connect to 127.0.0.1:1119, relayed to %1:119")
                                       .arg(longName)
                                       .left(127);
    QTest::newRow("over TLS") << "news1" << true << "localhost"
                              << "Varnel: stopped; news server news1:119 (TLS)";
    QTest::newRow("no TLS without a server") << QString() << true << "localhost"
                                             << "Varnel";
}

void TestMainWindow::trayTip() {
    QFETCH(QString, server);
    QFETCH(bool, tls);
    QFETCH(QString, proxy);
    QFETCH(QString, tip);
    // The full text is built, then cut by TrayTipShown; the shown tip must be a prefix of the full
    // one.
    const QString status = BuildTrayTipText(server, 119, tls, proxy, 1119);
    QCOMPARE(TrayTipShown(status), tip);
    QVERIFY(status.startsWith(tip));
}

void TestMainWindow::minimizeWithoutATray_data() {
    QTest::addColumn<bool>("toTray");
    QTest::newRow("Minimize to System Tray on") << true;
    QTest::newRow("Minimize to System Tray off") << false;
}

void TestMainWindow::minimizeWithoutATray() {
    QFETCH(bool, toTray);
    TempSettings settings;
    TWindowUnderTest window;
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
    // Set directly rather than triggered, so that only the window's state is prepared, not a
    // toggle.
    Action(*window, "ActionMinimizetoSystemTray")->setChecked(toTray);
    window->show();
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    window->showMinimized();
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);
    // The shell refused the icon: the window stays minimized on the taskbar.
    QCOMPARE(Inside(*window).isTrayIconShown(), toTray);
    QVERIFY(!Inside(*window).trayIcon()->isVisible());
    QCOMPARE(Inside(*window).trayTipText(),
             toTray ? QStringLiteral("Varnel: stopped; news server news1:119") : QString());
    // A leave for the tray would be queued by the minimize.
    DeliverEventsSoFar();
    // Still visible after pending events run, so the window does not hide itself into a tray that
    // does not exist.
    QVERIFY(window->isVisible());

    // Restoring clears the wanted icon and the minimized state.
    window->restoreFromTray();
    QVERIFY(!Inside(*window).isTrayIconShown());
    QVERIFY(!(window->windowState() & Qt::WindowMinimized));
}

// The window as it sits in the tray: hidden, with its icon shown. Offscreen
// has no tray, so the test puts it there as the minimize would.
void PutInTray(MainWindow& window) {
    // Shown first, since a window that was never shown cannot be minimized.
    window.show();
    window.showMinimized();
    QCoreApplication::processEvents();  // the minimize has run its course
    window.hide();
    // The icon is shown by hand, as the minimize would show it where a tray exists.
    Inside(window).trayIcon()->show();
}

void TestMainWindow::trayBringsTheWindowBack_data() {
    // Reasons are held as plain ints and cast back when sent.
    QTest::addColumn<QList<int>>("clicks");  // activation reasons, in order
    QTest::addColumn<bool>("menuItem");
    QTest::addColumn<bool>("restored");
    QTest::newRow("single click") << QList<int>{QSystemTrayIcon::Trigger} << false << true;
    QTest::newRow("double click") << QList<int>{QSystemTrayIcon::DoubleClick} << false << true;
    QTest::newRow("click reported before the double click")
        << QList<int>{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << false << true;
    // No clicks: the first tray menu item is triggered instead.
    QTest::newRow("menu item Show Varnel") << QList<int>{} << true << true;
    // A right click only opens the menu: the window stays in the tray.
    QTest::newRow("right click only opens the menu")
        << QList<int>{QSystemTrayIcon::Context} << false << false;
}

void TestMainWindow::trayBringsTheWindowBack() {
    QFETCH(QList<int>, clicks);
    QFETCH(bool, menuItem);
    QFETCH(bool, restored);
    TempSettings settings;
    TWindowUnderTest window;
    auto* menu = window->findChild<QMenu*>(QStringLiteral("trayMenu"));
    QCOMPARE(menu->actions().front()->text(), QStringLiteral("Show Varnel"));
    for (int round = 0; round < 3; ++round) {  // every time, not once in a while
        PutInTray(*window);
        for (int reason : clicks) {
            // The icon's activated signal is sent directly, as the system would on a click.
            emit Inside(*window).trayIcon()->activated(
                static_cast<QSystemTrayIcon::ActivationReason>(reason));
        }
        if (menuItem) {
            menu->actions().front()->trigger();
        }
        // Lets any restore queued by the clicks run before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(window->isVisible(), restored);
        QCOMPARE(Inside(*window).trayIcon()->isVisible(), !restored);
        // When the window is not brought back it stays in the tray, so further rounds would start
        // from a different state.
        if (!restored) {
            break;
        }
        QVERIFY(!(window->windowState() & Qt::WindowMinimized));
        QVERIFY(!Inside(*window).isTrayIconShown());
        // Repeated rounds must not add tray icons: there is still exactly one.
        QCOMPARE(window->findChildren<QSystemTrayIcon*>().size(), 1);  // one icon at most
    }
}

void TestMainWindow::stayOnTopSurvivesTheTray() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    Action(*window, "ActionStayonTop")->trigger();
    PutInTray(*window);
    window->restoreFromTray();
    QVERIFY(window->isVisible());
    QVERIFY(Action(*window, "ActionStayonTop")->isChecked());
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Both the widget's flags and the native window's flags keep the hint after the restore.
    QVERIFY(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

// Saved at close, restored at the next start, three times over: the window
// comes back where it was, without creeping.
void TestMainWindow::savedPositionComesBackEqual() {
    TempSettings settings;
    settings.writeInteger("Save Window Pos", 1);
    // A wish, not the result: the window system may place the window elsewhere.
    QPoint expected(400, 300);
    {
        TWindowUnderTest window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
        window->move(expected);
        QCoreApplication::processEvents();
        // Expected is taken from where the window really is, with geometry excluding the frame,
        // unlike pos().
        expected = window->geometry().topLeft();
        window->close();
    }
    // Three restarts, each reading the previous save, so any creep of even one pixel adds up and
    // is caught.
    for (int restart = 0; restart < 3; ++restart) {
        TWindowUnderTest window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
        QCOMPARE(window->geometry().topLeft(), expected);
        window->close();
    }
}

void TestMainWindow::keyboardStartsStopsAndQuits_data() {
    QTest::addColumn<QString>("startFrom");  // where Enter is pressed
    QTest::newRow("Enter in the address field") << "edtServerName";
    QTest::newRow("Enter on the focused Start button") << "btnStart";
    QTest::newRow("Enter on a port field") << "sedtPort";
}

void TestMainWindow::keyboardStartsStopsAndQuits() {
    QFETCH(QString, startFrom);
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Window.get()));
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    // Start is the default button while stopped.
    QVERIFY(StartButton(*window)->isDefault());

    auto* control = window->findChild<QWidget*>(startFrom);
    // The edit text of the combo box belongs to its line edit, so the key is pressed there.
    QWidget* target = control == ServerAddress(*window) ? ServerAddress(*window)->lineEdit() : control;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QVERIFY(Inside(*window).service().Listening());
    // Once listening, Stop becomes the default, so the next Return stops.
    QVERIFY(StopButton(*window)->isDefault());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Stop, the default now
    QVERIFY(!Inside(*window).service().Listening());
    // After Stop the focus is back in the server address, or in its line edit.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused == ServerAddress(*window) || ServerAddress(*window)->isAncestorOf(focused),
             qPrintable(focused != nullptr ? focused->objectName() : QStringLiteral("none")));
    QTest::keyClick(focused, Qt::Key_Space);
    // Decode is still on because the Space went into the address text and not to the Decode check
    // box.
    QVERIFY(DecodeBox(*window)->isChecked());  // the Space went into the address

    QSignalSpy closed(window.Window.get(), &MainWindow::closed);
    // Ctrl+Q from wherever the focus is closes the window once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closed.size(), 1);
}

void TestMainWindow::servicesFollowTheSite_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no site") << QString() << "Varnel";
    QTest::newRow("a distributor's site") << "https://www.varnel.example.org"
                                          << "Varnel - www.varnel.example.org";
}

void TestMainWindow::servicesFollowTheSite() {
    QFETCH(QString, site);
    QFETCH(QString, caption);
    TempSettings settings;
    // The second argument is the site; an empty one hides Check for Update and the message item
    // and drops the link in the About window.
    TWindowUnderTest window({}, site);
    const bool hasSite = !site.isEmpty();
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(Action(*window, "checkForUpdate")->isVisible(), hasSite);
    QCOMPARE(Action(*window, "ActionMOTD")->isVisible(), hasSite);
    QCOMPARE(window->aboutWindow()
                 .findChild<QWidget*>(QStringLiteral("siteLink"))
                 ->isVisibleTo(&window->aboutWindow()),
             hasSite);
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    // The one-second timer runs only when there is a site to ask.
    QCOMPARE(Inside(*window).motdTimer().isActive(), hasSite);  // no site, no request ever
}

// The item waits for the answer and comes back with it; the window may close
// meanwhile, and the request ends with it.
void TestMainWindow::checkForUpdateWaitsForTheAnswer() {
    TempSettings settings;
    TestHttpServer http;
    // The server holds the request and gives no answer.
    http.stall();
    {
        TWindowUnderTest window({}, http.baseAddress());
        QAction* item = Action(*window, "checkForUpdate");
        item->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(http.Requests.size(), 1, 5000);
        // Off while the request is open, so it cannot be sent twice.
        QVERIFY(!item->isEnabled());
    }
    // Destroying the window must close its open request, and the server must see the client go.
    QTRY_COMPARE_WITH_TIMEOUT(http.ClientsGone, 1, 5000);

    // Now an answer is ready, so a new window's request completes, the item comes back on and the
    // message is shown.
    http.answer(200, "OK", "0");
    TWindowUnderTest window({}, http.baseAddress());
    QAction* item = Action(*window, "checkForUpdate");
    item->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 5000);
    QCOMPARE(window.Messages.Messages, QStringList{QStringLiteral("You have the most recent version.")});
}

// With no browser to start, the help page opens in a window of Varnel's
// own at the topic asked for, and the About window's link shows its address.
void TestMainWindow::helpWithoutABrowserOpensInVarnel() {
    TempSettings settings;
    TWindowUnderTest window;
    // Opening the page outside the program fails, so the window must fall back to its own viewer.
    window.Messages.HelpOpens = false;
    Action(*window, "ActionContents")->trigger();
    auto* viewer = window->findChild<HelpViewer*>(QStringLiteral("helpViewer"));
    QVERIFY(viewer != nullptr);
    QVERIFY(viewer->isVisible());
    QVERIFY2(viewer->source().toLocalFile().endsWith(QStringLiteral("/Varnel.html")),
             qPrintable(viewer->source().toString()));
    // Contents opens at topic 1, as the fragment "context-1".
    QCOMPARE(viewer->source().fragment(), QStringLiteral("context-1"));
    QVERIFY(!Child<QTextBrowser>(*viewer, "helpBrowser")->toPlainText().isEmpty());
    // F1 on a control: its own topic, in the same window.
    QTest::keyClick(RemotePort(*window), Qt::Key_F1);
    QCOMPARE(viewer->source().fragment(), QStringLiteral("context-%1").arg(HelpFile::kPorts));
    // F1 reuses the same viewer instead of opening a second one.
    QCOMPARE(window->findChildren<HelpViewer*>().size(), 1);
    QVERIFY(window.Messages.Errors.isEmpty());

    AboutWindow& about = window->aboutWindow();
    about.show();
    auto* licence = Child<QLabel>(about, "licenceLink");
    // Clicking the licence link records the address as opened and also shows it in a message box,
    // whose informative text holds the address.
    QTest::mouseClick(licence, Qt::LeftButton, {}, licence->rect().center());
    QCOMPARE(window.Messages.OpenedAddresses,
             QStringList{QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html")});
    auto* box = about.findChild<QMessageBox*>(QStringLiteral("addressBox"));
    QVERIFY(box != nullptr);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->informativeText(), QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
    box->close();
    about.close();
}

void TestMainWindow::firstRunGuides_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing stored") << QStringList() << "Type your news server's address, then Start.";
    QTest::newRow("an address stored") << QStringList{QStringLiteral("news1")} << QString();
}

void TestMainWindow::firstRunGuides() {
    QFETCH(QStringList, stored);
    QFETCH(QString, status);
    TempSettings settings;
    settings.writeAddresses(stored);
    TWindowUnderTest window;
    QCOMPARE(ServerAddress(*window)->lineEdit()->placeholderText(), QStringLiteral("news.example.com"));
    // The guidance shows only when no address is stored; otherwise the status starts empty.
    QCOMPARE(Inside(*window).statusText(), status);
    ServerAddress(*window)->setEditText(QStringLiteral("news1"));
    LocalPort(*window)->setValue(FreePort());
    Action(*window, "ActionStart")->trigger();
    QVERIFY(Inside(*window).service().Listening());
    // Followed: the guidance gives way to what Start did.
    QCOMPARE(
        Inside(*window).statusText(),
        QStringLiteral("Listening on 127.0.0.1:%1, relaying to news1:119").arg(LocalPort(*window)->value()));
}

// Stored ranges that are not a list of ranges: the default ones stay (the
// startup tests check which), and the status line says why.
void TestMainWindow::badAllowedClientsSaySoAtStart() {
    TempSettings settings;
    settings.writeAddresses({QStringLiteral("news1")});
    // The first entry is a valid range and the second a host name; the message names the first
    // entry that fails.
    settings.writeString("Allowed Clients", "10.0.0.0/8, news.example.net");
    TWindowUnderTest window;
    QCOMPARE(Inside(*window).statusText(),
             QStringLiteral("\"Allowed Clients\": 'news.example.net' is not an address range; "
                            "the default ranges apply"));
    // It is a status, not an error box: nothing is reported as an error.
    QVERIFY(window.Messages.Errors.isEmpty());
}

void TestMainWindow::longStatusWraps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("where newsreaders connect, and the server")
        << "Listening on 127.0.0.1:1119, relaying to 127.0.0.1:11119" << true;
    QTest::newRow("a certificate refused")
        << "Connection 15 closed: localhost:11119: certificate not trusted (self-signed certificate)" << true;
    QTest::newRow("a damaged part")
        << "Connection 20: m89.bin (1/2): CRC mismatch: expected 96f2353, got 57c29dbc (BODY "
           "<part1of2.96f2353@example.net>)"
        << true;
    // 400 letters in bold tags and an ampersand, far past three lines, with markup that must come
    // out as plain text.
    QTest::newRow("past three lines: cut in the middle")
        << QStringLiteral("Connection 2: <b>%1</b> & more (3/12): CRC error")
               .arg(QString(400, QLatin1Char('n')))
        << false;
}

// At the window's default width a status wraps onto up to three lines, so
// nothing in it is cut; only past three lines is the middle cut, the whole
// text then its tip, shown as the plain text it is.
void TestMainWindow::longStatusWraps() {
    QFETCH(QString, text);
    QFETCH(bool, whole);
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    // Shown first and exposed, so the label has its real width for wrapping.
    auto* line = Child<QLabel>(*window, "statusLine");
    Inside(*window).showStatus(text);
    QTRY_VERIFY(line->isVisible());
    // Laid out at most ten times a second: the first-run guidance was the last.
    QTRY_VERIFY(line->text().startsWith(text.left(10)));
    // Runs the remaining layout events before the lines are measured.
    DeliverEventsSoFar();
    QCOMPARE(Inside(*window).statusText(), text);
    // Lines are split where the label's text has newlines, so the wrapping is in the text itself.
    const QStringList lines = line->text().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() <= 3, qPrintable(line->text()));
    for (const QString& shown : lines) {
        // Each line fits the label's content width, so nothing is cut at the right edge.
        QVERIFY2(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width(),
                 qPrintable(shown));
    }
    // Every line shown, none hidden behind the rows.
    QVERIFY(line->height() >= lines.size() * line->fontMetrics().lineSpacing());
    // Whitespace is dropped before comparing, since wrapping swaps spaces for newlines and may
    // change them.
    const auto letters = [](QString shown) {
        return shown.remove(QRegularExpression(QStringLiteral("\\s")));
    };
    if (whole) {
        QCOMPARE(letters(line->text()), letters(text));
        QVERIFY(line->toolTip().isEmpty());
    } else {
        // Cut in the middle: three lines that keep the start and the end, with a U+2026 ellipsis
        // between.
        QCOMPARE(lines.size(), 3);
        QVERIFY(line->text().startsWith(QStringLiteral("Connection 2:")));
        QVERIFY(line->text().endsWith(QStringLiteral("CRC error")));
        QVERIFY(line->text().contains(QChar(0x2026)));
        // The tip shows the tags escaped, so the full text comes out as plain text, not as markup.
        QVERIFY(line->toolTip().contains(QStringLiteral("&lt;b&gt;")));
    }
    // A short status that fits replaces the long one and clears the tip.
    Inside(*window).showStatus(QStringLiteral("Connection 2 closed"));
    QTRY_COMPARE(line->text(), QStringLiteral("Connection 2 closed"));
    QVERIFY(line->toolTip().isEmpty());
}

void TestMainWindow::commandLineUsageLinesUp() {
    // An unknown switch gives an error followed by the usage text.
    const QString text = QString::fromStdString(ParseCommandLine({"/bogus"}).ErrorWithUsage());
    const std::unique_ptr<QMessageBox> box = CommandLineErrorBox(nullptr, text);
    QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
    QCOMPARE(box->text(), QStringLiteral("Invalid parameter '/bogus'"));
    QVERIFY(box->informativeText().startsWith(QStringLiteral("Usage: varnel ")));
    // Qt names the informative label of a message box "qt_msgbox_informativelabel", which is how
    // the usage label is found.
    auto* usage = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(usage != nullptr);
    // A fixed-pitch font, so the columns of the usage text line up.
    QVERIFY(QFontInfo(usage->font()).fixedPitch());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
