// Indicator rows in the window, driven by real newsreader connections
// through the real listener to a loopback news server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include "indicators/indicator_box.h"
#include "indicators/indicator_name_panel.h"
#include "indicators/qt_indicator_row.h"
#include "loopback_peer.h"
#include "relay/socket.h"
#include "service/relay_service.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Greets, then reads commands until the relay closes.
void QuietServer(TPeerSocket& socket) {
    socket.SendAll("200 loopback news server ready\r\n");
    while (!socket.ReadUntil("\r\n", 10s).empty()) {
        socket.SendAll("500 what?\r\n");
    }
}

std::vector<int> RowHeights(IndicatorBox& box) {
    std::vector<int> heights;
    for (const QtIndicatorRow* row : box.placedRows()) {
        heights.push_back(row->rowPanel().height());
    }
    return heights;
}

}  // namespace

class TestWindowRows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsStackOldestFirstAndLeaveNoGap();
    void toggledOptionsRelayLiveRows_data();
    void toggledOptionsRelayLiveRows();
    void stopWithOpenConnectionsLeavesNoRows();
    void closingTheWindowWhileListeningEndsConnections();
    void rowsSayWhatTheConnectionDoes_data();
    void rowsSayWhatTheConnectionDoes();

private:
    // The GUI thread must keep serving hand-offs, so a test never blocks
    // on a socket: it opens connections and waits for their rows.
    TPeerSocket& connect();
    int baseHeight() const { return m_baseHeight; }

    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<TLoopbackNewsServer> m_server;
    std::unique_ptr<TWindowUnderTest> m_window;
    std::vector<std::unique_ptr<TPeerSocket>> m_clients;
    int m_baseHeight = 0;
};

void TestWindowRows::init() {
    m_settings = std::make_unique<TempSettings>();
    // A known server: no first-run guidance comes and goes under the rows.
    m_settings->writeAddresses({QStringLiteral("127.0.0.1")});
    m_server = std::make_unique<TLoopbackNewsServer>(QuietServer);
    m_window = std::make_unique<TWindowUnderTest>();
    MainWindow& window = *m_window->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StartRelayingTo(window, m_server->Port());
    QVERIFY(Inside(window).service().Listening());
    // Connections opening and closing show on the status line, one line
    // each: it is there from the start, so that only rows change the height.
    // Emptied first, the line forgets the longer "Listening on" before it.
    Inside(window).showStatus(QString());
    Inside(window).showStatus(QStringLiteral("Connection 1 opened"));
    // Laid out within a tenth of a second.
    QTRY_COMPARE(Child<QLabel>(window, "statusLine")->text(), QStringLiteral("Connection 1 opened"));
    DeliverEventsSoFar();
    QTRY_VERIFY(window.height() > 147);
    m_baseHeight = window.height();
}

void TestWindowRows::cleanup() {
    m_window.reset();
    m_clients.clear();
    m_server.reset();
    m_settings.reset();
}

TPeerSocket& TestWindowRows::connect() {
    const int rowsBefore = static_cast<int>(Inside(*m_window->Window).indicatorBox().placedRows().size());
    m_clients.push_back(std::make_unique<TPeerSocket>(
        TPeerSocket::Connect(Inside(*m_window->Window).service().ListeningPort())));
    [&] {
        QTRY_COMPARE(static_cast<int>(Inside(*m_window->Window).indicatorBox().placedRows().size()),
                     rowsBefore + 1);
    }();
    return *m_clients.back();
}

void TestWindowRows::rowsStackOldestFirstAndLeaveNoGap() {
    MainWindow& window = *m_window->Window;
    IndicatorBox& box = Inside(window).indicatorBox();
    connect();
    TPeerSocket& middle = connect();
    connect();
    const std::vector<const QtIndicatorRow*> rows = box.placedRows();
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(RowHeights(box), (std::vector<int>{32, 32, 32}));
    QTRY_COMPARE(window.height(), baseHeight() + 3 * 32);

    middle.Close();
    QTRY_COMPARE(box.placedRows().size(), std::size_t(2));
    QCOMPARE(box.placedRows(), (std::vector<const QtIndicatorRow*>{rows[0], rows[2]}));
    QTRY_COMPARE(window.height(), baseHeight() + 2 * 32);
    QTRY_COMPARE(rows[2]->rowPanel().y(), 32);
}

void TestWindowRows::toggledOptionsRelayLiveRows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("lights");
    QTest::newRow("Show Progress Bar off") << "ActionShowProgressBar" << 18 << true;
    QTest::newRow("Show Lights off") << "ActionShowLights" << 32 << false;
    QTest::newRow("yEnc Decode off re-lays as it was") << "ActionyEncDecode" << 32 << true;
}

void TestWindowRows::toggledOptionsRelayLiveRows() {
    QFETCH(QString, action);
    QFETCH(int, height);
    QFETCH(bool, lights);
    MainWindow& window = *m_window->Window;
    IndicatorBox& box = Inside(window).indicatorBox();
    connect();
    connect();
    window.findChild<QAction*>(action)->trigger();

    // Each relay re-lays its row at its next loop pass.
    QTRY_COMPARE(RowHeights(box), (std::vector<int>{height, height}));
    QTRY_COMPARE(window.height(), baseHeight() + 2 * height);
    for (const QtIndicatorRow* row : box.placedRows()) {
        QTRY_COMPARE(row->lightPanel().parentWidget() != nullptr, lights);
    }
    // A connection made now starts with the options as they stand.
    connect();
    QCOMPARE(RowHeights(box).back(), height);
}

void TestWindowRows::stopWithOpenConnectionsLeavesNoRows() {
    MainWindow& window = *m_window->Window;
    for (int i = 0; i < 4; ++i) {
        connect();
    }
    // A row appears before its relay reaches the server: let every greeting
    // through first, or Stop may rightly close a connection before it.
    for (auto& client : m_clients) {
        QTRY_VERIFY(Readable(*client));
    }
    Action(window, "ActionStop")->trigger();
    QVERIFY(Inside(window).indicatorBox().placedRows().empty());
    QVERIFY(!Inside(window).service().Listening());
    for (auto& client : m_clients) {
        QVERIFY(client->ReadToClose(5s).find("200 loopback") != std::string::npos);
    }
    // Stop clears the status line, before or after the last connections'
    // lines reach it; with a line there again only the rows tell.
    Inside(window).showStatus(QStringLiteral("Stopped"));
    QTRY_COMPARE(window.height(), baseHeight());
}

void TestWindowRows::closingTheWindowWhileListeningEndsConnections() {
    connect();
    connect();
    m_window.reset();  // frees the listener, serving the rows' removal meanwhile
    for (auto& client : m_clients) {
        bool timedOut = true;
        client->ReadToClose(5s, &timedOut);
        QVERIFY(!timedOut);
    }
}

// A news server on 127.0.0.1 that never completes a connection: its
// listening queue is full and nobody accepts, so new SYNs go unanswered.
class StalledServer {
public:
    StalledServer() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener.Fd(), 0) != 0 ||
            ::getsockname(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            qFatal("no loopback listener for the backlog filler");
        }
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 2; ++i) {
            m_fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            // Non-blocking: the connect stays in the backlog, which is the point.
            static_cast<void>(
                ::connect(m_fillers.back().Fd(), reinterpret_cast<sockaddr*>(&address), length));
        }
    }
    int port() const { return m_port; }

private:
    TSocket m_listener;
    std::vector<TSocket> m_fillers;
    int m_port = 0;
};

void TestWindowRows::rowsSayWhatTheConnectionDoes_data() {
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<bool>("showFilename");
    QTest::addColumn<QString>("state");
    QTest::newRow("connecting") << true << true << QStringLiteral("connecting to 127.0.0.1\u2026");
    QTest::newRow("idle") << false << true << QStringLiteral("idle");
    QTest::newRow("idle with Show Filename off") << false << false << QStringLiteral("idle");
}

void TestWindowRows::rowsSayWhatTheConnectionDoes() {
    QFETCH(bool, stalled);
    QFETCH(bool, showFilename);
    QFETCH(QString, state);
    MainWindow& window = *m_window->Window;
    StalledServer stalledServer;
    if (stalled) {
        Action(window, "ActionStop")->trigger();
        RemotePort(window)->setValue(stalledServer.port());
        Action(window, "ActionStart")->trigger();
        QVERIFY(Inside(window).service().Listening());
    }
    if (!showFilename) {
        Action(window, "ActionShowFilename")->trigger();
    }
    connect();
    const QtIndicatorRow* row = Inside(window).indicatorBox().placedRows().front();
    QTRY_COMPARE(row->namePanel().stateText(), state);
    QCOMPARE(row->namePanel().text(), QString());  // no file: the state shows, in grey
    QCOMPARE(row->namePanel().shownText(), state);
}

QTEST_MAIN(TestWindowRows)
#include "tst_window_rows.moc"
