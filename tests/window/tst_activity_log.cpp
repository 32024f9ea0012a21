// The activity log: a real window in front of a loopback news server that
// serves the official single-part sample intact and damaged, and the log
// window's limit and counters fed with events directly.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <fstream>
#include <iterator>
#include <utility>

#include "indicators/activity_log.h"
#include "indicators/activity_log_window.h"
#include "indicators/indicator_box.h"
#include "indicators/indicator_name_panel.h"
#include "indicators/qt_indicator_row.h"
#include "loopback_peer.h"
#include "service/relay_service.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

std::string Sample(const char* name) {
    std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// "ARTICLE good" gets the sample, "ARTICLE bad" the sample with its first
// data byte changed ('K': 0x21 where the file has 'y'), "ARTICLE value" the
// sample with a size in its begin line that is no number.
void SampleServer(TPeerSocket& socket) {
    const std::string good = Sample("00000005.ntx");
    std::string bad = good;
    bad[bad.find("\r\n", bad.find("=ybegin")) + 2] = 'K';
    std::string badValue = good;
    badValue.replace(badValue.find("size=584 name"), 8, "size=5x");
    socket.SendAll("200 loopback news server ready\r\n");
    for (;;) {
        const std::string command = socket.ReadUntil("\r\n", 10s);
        if (command.empty()) return;
        const std::string& article = command.find("bad") != std::string::npos     ? bad
                                     : command.find("value") != std::string::npos ? badValue
                                                                                  : good;
        socket.SendAll("220 1 <a@b> article\r\n" + article + ".\r\n");
    }
}

// The ends of the article lines.
constexpr const char* kOk = "testfile.txt decoded, CRC ok";
constexpr const char* kMismatch = "testfile.txt decoded, CRC mismatch: expected ded29f4f, got a246c121";

TConnectionEvent Block(int connection, TBlockResult result, bool closesFile) {
    TBlockCheck check;
    check.Result = result;
    check.FileName = "f.bin";
    check.ClosesFile = closesFile;
    return {.Connection = connection, .Payload = TBlockCheckedEvent{check}};
}

// The same block, carried on its article reply's line.
TConnectionEvent ArticleWith(const TConnectionEvent& block) {
    TArticleReport report;
    report.Command = "BODY";
    report.Decoded = true;
    report.Check = block.Get<TBlockCheckedEvent>().Check;
    return {.Connection = block.Connection, .Time = block.Time, .Payload = TArticleEvent{report}};
}

}  // namespace

class TestActivityLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aRunShowsInTheLogRowStatusAndTray();
    void badValueMarksTheRowAndDamagesNoPart();
    void countersFollowTheEvents_data();
    void countersFollowTheEvents();
    void filledArticlesAreCountedApart();
    void windowKeepsTheLastThousandLines();
    void articleLinesNeverPushOutWhatMatters();

private:
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<TLoopbackNewsServer> m_server;
    std::unique_ptr<TWindowUnderTest> m_window;
};

void TestActivityLog::init() {
    m_settings = std::make_unique<TempSettings>();
    m_server = std::make_unique<TLoopbackNewsServer>(SampleServer);
    m_window = std::make_unique<TWindowUnderTest>();
    MainWindow& window = *m_window->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StartRelayingTo(window, m_server->Port());
    QVERIFY(Inside(window).service().Listening());
}

void TestActivityLog::cleanup() {
    m_window.reset();
    m_server.reset();
    m_settings.reset();
}

void TestActivityLog::aRunShowsInTheLogRowStatusAndTray() {
    MainWindow& window = *m_window->Window;
    Action(window, "ActionActivityLog")->trigger();
    ActivityLogWindow* log = Inside(window).activityLogWindow();
    QVERIFY(log != nullptr);
    QVERIFY(log->isVisible());
    QCOMPARE(Action(window, "ActionActivityLog")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    QVERIFY(log->countersText().startsWith(QStringLiteral("Files decoded: 0   Parts with errors: 0")));

    // The GUI thread keeps serving hand-offs: the test never blocks on the
    // socket, whose buffer takes the replies meanwhile.
    TPeerSocket client = TPeerSocket::Connect(Inside(window).service().ListeningPort());
    QTRY_COMPARE(Inside(window).indicatorBox().placedRows().size(), std::size_t(1));
    const IndicatorNamePanel& name = Inside(window).indicatorBox().placedRows().front()->namePanel();
    client.SendAll("ARTICLE good\r\nARTICLE bad\r\n");
    QTRY_VERIFY(log->logText().contains(QLatin1String(kMismatch)));
    QVERIFY(log->logText().contains(QStringLiteral("  Connection 1 opened\n")));
    QVERIFY(log->logText().contains(QStringLiteral("  Connection 1: ARTICLE <a@b>: 983 bytes in ")));
    QVERIFY(log->logText().contains(QLatin1String(kOk)));
    // The status line has the part and why, short enough to read whole.
    QCOMPARE(Inside(window).statusText(),
             QStringLiteral("Connection 1: testfile.txt: CRC mismatch: expected ded29f4f, got a246c121 "
                            "(ARTICLE <a@b>)"));
    QTRY_VERIFY(log->countersText().startsWith(QStringLiteral("Files decoded: 2   Parts with errors: 1")));
    QVERIFY(Inside(window).trayTipText().contains(QStringLiteral(", relayed to 127.0.0.1:")));
    QVERIFY(Inside(window).trayTipText().endsWith(QStringLiteral("\n1 part with errors")));
    // The damaged part's name stays, marked, until the next block.
    QTRY_COMPARE(name.markReason(), QStringLiteral("CRC mismatch: expected ded29f4f, got a246c121"));
    QCOMPARE(name.text(), QStringLiteral("testfile.txt"));
    QTRY_COMPARE(name.toolTip(), name.markReason());
    client.SendAll("ARTICLE good\r\n");
    QTRY_COMPARE(log->logText().count(QLatin1String(kOk)), 2);
    QTRY_VERIFY(name.markReason().isEmpty());
    QTRY_VERIFY(name.text().isEmpty());

    // Selectable and copyable as it stands.
    auto* lines = log->findChild<QTextEdit*>(QStringLiteral("activityLines"));
    lines->selectAll();
    lines->copy();
    QVERIFY(QGuiApplication::clipboard()->text().contains(QLatin1String(kMismatch)));

    client.Close();
    QTRY_VERIFY(log->logText().contains(QStringLiteral("  Connection 1 closed\n")) ||
                log->logText().endsWith(QStringLiteral("  Connection 1 closed")));
    QVERIFY(log->countersText().contains(QStringLiteral("From server: 0.0 MB")));  // 3 articles of 1 KB

    // A new Start counts from zero; the lines stay.
    Action(window, "ActionStop")->trigger();
    Action(window, "ActionStart")->trigger();
    QVERIFY(log->countersText().startsWith(QStringLiteral("Files decoded: 0   Parts with errors: 0")));
    QVERIFY(log->logText().contains(QLatin1String(kMismatch)));
    QVERIFY(!Inside(window).trayTipText().contains(QStringLiteral("errors")));
}

// A bad number in a keyword line is reported like a failed check (log,
// status line, the row's mark with the reason as its tip) and the article
// goes on; the part itself checks, so no part counts as damaged.
void TestActivityLog::badValueMarksTheRowAndDamagesNoPart() {
    MainWindow& window = *m_window->Window;
    TPeerSocket client = TPeerSocket::Connect(Inside(window).service().ListeningPort());
    QTRY_COMPARE(Inside(window).indicatorBox().placedRows().size(), std::size_t(1));
    const IndicatorNamePanel& name = Inside(window).indicatorBox().placedRows().front()->namePanel();
    client.SendAll("ARTICLE value\r\n");
    const QString report = QStringLiteral("testfile.txt: bad yEnc value size=5x (ignored)");
    // The log may open with the Start line; the connection's own come after.
    const auto opened = [&window] {
        const auto& entries = Inside(window).activityLog().entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].event == QLatin1String("opened")) return i;
        return entries.size();
    };
    QTRY_VERIFY(Inside(window).activityLog().entries().size() >= opened() + 3);
    const std::size_t first = opened();
    QCOMPARE(Inside(window).activityLog().entries()[first + 1].event, report);
    QCOMPARE(Inside(window)
                 .activityLog()
                 .entries()[first + 2]
                 .event.section(QStringLiteral(" bytes in "), 1)
                 .section(QLatin1Char(','), 1),
             QStringLiteral(" testfile.txt decoded, CRC ok, size not checked"));
    // The problem stays in the status line; the intact check after it does not replace it.
    QCOMPARE(Inside(window).statusText(), QStringLiteral("Connection 1: ") + report);
    QTRY_COMPARE(name.markReason(), QStringLiteral("bad yEnc value size=5x (ignored)"));
    QTRY_COMPARE(name.toolTip(), name.markReason());
    QCOMPARE(ActivityLog::countersText(Inside(window).activityLog().counters()).left(39),
             QStringLiteral("Files decoded: 1   Parts with errors: 0"));
    // The connection goes on.
    client.SendAll("ARTICLE good\r\n");
    QTRY_COMPARE(Inside(window).activityLog().entries().size(), first + 4);
}

void TestActivityLog::countersFollowTheEvents_data() {
    QTest::addColumn<QList<int>>("results");  // TBlockResult values, each closing its file when even-indexed
    QTest::addColumn<QString>("counters");
    QTest::addColumn<bool>("onArticleLines");
    QTest::addColumn<QString>("articles");
    using R = TBlockResult;
    QTest::newRow("intact parts") << QList<int>{int(R::Correct), int(R::NotChecked)}
                                  << "Files decoded: 1   Parts with errors: 0" << false << "0";
    QTest::newRow("every kind of damage counts")
        << QList<int>{int(R::CrcMismatch), int(R::SizeMismatch), int(R::Incomplete)}
        << "Files decoded: 2   Parts with errors: 3" << false << "0";
    QTest::newRow("a bad keyword value is no damaged part")
        << QList<int>{int(R::Correct), int(R::BadValue)} << "Files decoded: 1   Parts with errors: 0" << false
        << "0";
    QTest::newRow("blocks on article lines count alike")
        << QList<int>{int(R::CrcMismatch), int(R::SizeMismatch), int(R::Incomplete)}
        << "Files decoded: 2   Parts with errors: 3" << true << "3";
}

void TestActivityLog::countersFollowTheEvents() {
    QFETCH(QList<int>, results);
    QFETCH(QString, counters);
    QFETCH(bool, onArticleLines);
    QFETCH(QString, articles);
    ActivityLog log;
    for (int i = 0; i < results.size(); ++i) {
        const TConnectionEvent block = Block(1, static_cast<TBlockResult>(results[i]), i % 2 == 0);
        log.ConnectionEvent(onArticleLines ? ArticleWith(block) : block);
    }
    for (const auto& [fromServer, toNewsreader] : {std::pair{1500000, 250000}, std::pair{1000000, 0}}) {
        log.ConnectionEvent({.Payload = TBytesEvent{fromServer, toNewsreader}});
    }
    ActivityLogWindow window(log);
    QCOMPARE(window.countersText(),
             counters +
                 QStringLiteral("   From server: 2.5 MB   To newsreaders: 0.3 MB   Articles fetched: ") +
                 articles);
}

// What fill servers answered, an article or a STAT (a note, as it has no
// article reply), is counted apart; with none the counters read as before.
void TestActivityLog::filledArticlesAreCountedApart() {
    ActivityLog log;
    TArticleReport fromMain;
    fromMain.Command = "ARTICLE";
    TArticleReport filled = fromMain;
    filled.MissingOn = "news.example.net";
    filled.FilledFrom = "fill.example.org";
    log.ConnectionEvent({.Connection = 1, .Payload = TArticleEvent{fromMain}});
    QVERIFY(!ActivityLog::countersText(log.counters()).contains(QStringLiteral("fill")));
    log.ConnectionEvent({.Connection = 1, .Payload = TArticleEvent{filled}});
    log.ConnectionEvent({.Connection = 2,
                         .Payload = TNoteEvent{"STAT <a@b>: 430 on news.example.net, from fill.example.org",
                                               "fill.example.org"}});
    log.ConnectionEvent(
        {.Connection = 2, .Payload = TNoteEvent{"fill server fill.example.org:119: login refused"}});
    QVERIFY(ActivityLog::countersText(log.counters())
                .endsWith(QStringLiteral("Articles fetched: 2   From fill servers: 2")));
    log.resetCounters();
    QVERIFY(!ActivityLog::countersText(log.counters()).contains(QStringLiteral("fill")));
}

void TestActivityLog::windowKeepsTheLastThousandLines() {
    ActivityLog log;
    ActivityLogWindow window(log);
    for (int i = 1; i <= 1005; ++i) log.ConnectionEvent(Block(i, TBlockResult::Correct, true));
    QCOMPARE(log.entries().size(), std::size_t(1000));
    QCOMPARE(log.entries().front().connection, 6);
    const QStringList lines = window.logText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1000);
    QVERIFY(lines.front().contains(QStringLiteral("  Connection 6: f.bin: CRC ok")));
    QVERIFY(lines.back().contains(QStringLiteral("  Connection 1005: f.bin: CRC ok")));
    // A window opened later shows the same.
    ActivityLogWindow later(log);
    QCOMPARE(later.logText(), window.logText());
}

// Start, an error and a refusal stay past 2,000 article lines, in the log,
// its window (open all along, or opened after) and the saved text, in the
// order they came; the article lines keep their own bound. Past that many
// failures, the oldest failure goes.
void TestActivityLog::articleLinesNeverPushOutWhatMatters() {
    ActivityLog log;
    ActivityLogWindow window(log);
    log.addNote(QStringLiteral("Listening on 127.0.0.1:1119, relaying to news1:119"));
    log.ConnectionEvent(Block(1, TBlockResult::CrcMismatch, false));
    for (int i = 0; i < 1000; ++i) log.ConnectionEvent(ArticleWith(Block(2, TBlockResult::Correct, true)));
    log.addNote(QStringLiteral("Refused a newsreader at 203.0.113.5"), true);
    for (int i = 0; i < 1000; ++i) log.ConnectionEvent(ArticleWith(Block(3, TBlockResult::Correct, true)));
    log.ConnectionEvent(ArticleWith(Block(4, TBlockResult::Correct, true)));

    const QStringList lines = log.text().trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3 + int(ActivityLog::kRoutineLimit));
    QVERIFY(lines[0].endsWith(QStringLiteral("  Listening on 127.0.0.1:1119, relaying to news1:119")));
    QVERIFY(lines[1].contains(QStringLiteral("Connection 1: f.bin: CRC mismatch")));
    // The oldest article lines went: all of connection 2's, one of 3's.
    QVERIFY(lines[2].endsWith(QStringLiteral("  Refused a newsreader at 203.0.113.5")));
    QVERIFY(lines[3].contains(QStringLiteral("Connection 3: BODY")));
    QVERIFY(lines.last().contains(QStringLiteral("Connection 4: BODY")));
    QCOMPARE(lines.filter(QStringLiteral("Connection 2: BODY")).size(), 0);
    QCOMPARE(lines.filter(QStringLiteral("Connection 3: BODY")).size(), 999);
    const auto sameLines = [](const ActivityLogWindow& shown, const ActivityLog& kept) {
        const QStringList windowLines = shown.logText().split(QLatin1Char('\n'));
        const QStringList logLines = kept.text().trimmed().split(QLatin1Char('\n'));
        if (windowLines.size() != logLines.size()) return false;
        for (qsizetype i = 0; i < logLines.size(); ++i) {
            if (!windowLines[i].endsWith(logLines[i])) return false;  // behind the error icon
        }
        return true;
    };
    QVERIFY(sameLines(window, log));
    QVERIFY(window.lineShownAsFailure(1));
    QVERIFY(window.lineShownAsFailure(2));
    QVERIFY(!window.lineShownAsFailure(3));
    ActivityLogWindow later(log);
    QCOMPARE(later.logText(), window.logText());

    // The lines that matter have a bound too.
    for (int i = 0; i < int(ActivityLog::kKeptLimit); ++i) log.addNote(QStringLiteral("Stopped"));
    QVERIFY(!log.text().contains(QStringLiteral("Listening on")));
    QVERIFY(!window.logText().contains(QStringLiteral("Listening on")));
    QVERIFY(sameLines(window, log));
}

QTEST_MAIN(TestActivityLog)
#include "tst_activity_log.moc"
