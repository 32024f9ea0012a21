// Indicator rows in the window, driven by real newsreader connections
// through the real listener to a loopback news server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "indicators/indicator_box.h"
#include "indicators/indicator_name_panel.h"
#include "indicators/qt_indicator_row.h"
#include "loopback_peer.h"
#include "relay/listener.h"
#include "relay/socket.h"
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

std::vector<int> RowHeights(TIndicatorBox& box) {
    std::vector<int> heights;
    for (const TQtIndicatorRow* row : box.PlacedRows()) {
        heights.push_back(row->RowPanel().height());
    }
    return heights;
}

}  // namespace

class TestWindowRows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void RowsStackOldestFirstAndLeaveNoGap();
    void ToggledOptionsRelayLiveRows_data();
    void ToggledOptionsRelayLiveRows();
    void StopWithOpenConnectionsLeavesNoRows();
    void ClosingTheWindowWhileListeningEndsConnections();
    void RowsSayWhatTheConnectionDoes_data();
    void RowsSayWhatTheConnectionDoes();

private:
    // The GUI thread must keep serving hand-offs, so a test never blocks
    // on a socket: it opens connections and waits for their rows.
    TPeerSocket& Connect();
    int BaseHeight() const { return FBaseHeight; }

    std::unique_ptr<TTempSettings> FSettings;
    std::unique_ptr<TLoopbackNewsServer> FServer;
    std::unique_ptr<TWindowUnderTest> FWindow;
    std::vector<std::unique_ptr<TPeerSocket>> FClients;
    int FBaseHeight = 0;
};

void TestWindowRows::init() {
    FSettings = std::make_unique<TTempSettings>();
    // A known server: no first-run guidance comes and goes under the rows.
    FSettings->WriteAddresses({QStringLiteral("127.0.0.1")});
    FServer = std::make_unique<TLoopbackNewsServer>(QuietServer);
    FWindow = std::make_unique<TWindowUnderTest>();
    MainWindow& window = *FWindow->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StartRelayingTo(window, FServer->Port());
    QVERIFY(Inside(window).listener().Listening());
    // Connections opening and closing show on the status line, one line
    // each: it is there from the start, so that only rows change the height.
    Inside(window).showStatus(QStringLiteral("Connection 1 opened"));
    QTRY_VERIFY(window.height() > 147);
    FBaseHeight = window.height();
}

void TestWindowRows::cleanup() {
    FWindow.reset();
    FClients.clear();
    FServer.reset();
    FSettings.reset();
}

TPeerSocket& TestWindowRows::Connect() {
    const int rowsBefore = static_cast<int>(Inside(*FWindow->Window).indicatorBox().PlacedRows().size());
    FClients.push_back(std::make_unique<TPeerSocket>(
        TPeerSocket::Connect(Inside(*FWindow->Window).listener().ListeningPort())));
    [&] {
        QTRY_COMPARE(static_cast<int>(Inside(*FWindow->Window).indicatorBox().PlacedRows().size()),
                     rowsBefore + 1);
    }();
    return *FClients.back();
}

void TestWindowRows::RowsStackOldestFirstAndLeaveNoGap() {
    MainWindow& window = *FWindow->Window;
    TIndicatorBox& box = Inside(window).indicatorBox();
    Connect();
    TPeerSocket& middle = Connect();
    Connect();
    const std::vector<const TQtIndicatorRow*> rows = box.PlacedRows();
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(RowHeights(box), (std::vector<int>{32, 32, 32}));
    QTRY_COMPARE(window.height(), BaseHeight() + 3 * 32);

    middle.Close();
    QTRY_COMPARE(box.PlacedRows().size(), std::size_t(2));
    QCOMPARE(box.PlacedRows(), (std::vector<const TQtIndicatorRow*>{rows[0], rows[2]}));
    QTRY_COMPARE(window.height(), BaseHeight() + 2 * 32);
    QTRY_COMPARE(rows[2]->RowPanel().y(), 32);
}

void TestWindowRows::ToggledOptionsRelayLiveRows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("lights");
    QTest::newRow("Show Progress Bar off") << "ActionShowProgressBar" << 18 << true;
    QTest::newRow("Show Lights off") << "ActionShowLights" << 32 << false;
    QTest::newRow("yEnc Decode off re-lays as it was") << "ActionyEncDecode" << 32 << true;
}

void TestWindowRows::ToggledOptionsRelayLiveRows() {
    QFETCH(QString, action);
    QFETCH(int, height);
    QFETCH(bool, lights);
    MainWindow& window = *FWindow->Window;
    TIndicatorBox& box = Inside(window).indicatorBox();
    Connect();
    Connect();
    window.findChild<QAction*>(action)->trigger();

    // Each relay re-lays its row at its next loop pass.
    QTRY_COMPARE(RowHeights(box), (std::vector<int>{height, height}));
    QTRY_COMPARE(window.height(), BaseHeight() + 2 * height);
    for (const TQtIndicatorRow* row : box.PlacedRows()) {
        QTRY_COMPARE(row->LightPanel().parentWidget() != nullptr, lights);
    }
    // A connection made now starts with the options as they stand.
    Connect();
    QCOMPARE(RowHeights(box).back(), height);
}

void TestWindowRows::StopWithOpenConnectionsLeavesNoRows() {
    MainWindow& window = *FWindow->Window;
    for (int i = 0; i < 4; ++i) {
        Connect();
    }
    // A row appears before its relay reaches the server: let every greeting
    // through first, or Stop may rightly close a connection before it.
    for (auto& client : FClients) {
        QTRY_VERIFY(Readable(*client));
    }
    Action(window, "ActionStop")->trigger();
    QVERIFY(Inside(window).indicatorBox().PlacedRows().empty());
    QVERIFY(!Inside(window).listener().Listening());
    for (auto& client : FClients) {
        QVERIFY(client->ReadToClose(5s).find("200 loopback") != std::string::npos);
    }
    QTRY_COMPARE(window.height(), BaseHeight());
}

void TestWindowRows::ClosingTheWindowWhileListeningEndsConnections() {
    Connect();
    Connect();
    FWindow.reset();  // frees the listener, serving the rows' removal meanwhile
    for (auto& client : FClients) {
        bool timedOut = true;
        client->ReadToClose(5s, &timedOut);
        QVERIFY(!timedOut);
    }
}

// A news server on 127.0.0.1 that never completes a connection: its
// listening queue is full and nobody accepts, so new SYNs go unanswered.
class TStalledServer {
public:
    TStalledServer() : FListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener.Fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener.Fd(), 0) != 0 ||
            ::getsockname(FListener.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            qFatal("no loopback listener for the backlog filler");
        }
        FPort = ntohs(address.sin_port);
        for (int i = 0; i < 2; ++i) {
            FFillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            // Non-blocking: the connect stays in the backlog, which is the point.
            static_cast<void>(::connect(FFillers.back().Fd(), reinterpret_cast<sockaddr*>(&address), length));
        }
    }
    int Port() const { return FPort; }

private:
    TSocket FListener;
    std::vector<TSocket> FFillers;
    int FPort = 0;
};

void TestWindowRows::RowsSayWhatTheConnectionDoes_data() {
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<bool>("showFilename");
    QTest::addColumn<QString>("state");
    QTest::newRow("connecting") << true << true << QStringLiteral("connecting to 127.0.0.1\u2026");
    QTest::newRow("idle") << false << true << QStringLiteral("idle");
    QTest::newRow("idle with Show Filename off") << false << false << QStringLiteral("idle");
}

void TestWindowRows::RowsSayWhatTheConnectionDoes() {
    QFETCH(bool, stalled);
    QFETCH(bool, showFilename);
    QFETCH(QString, state);
    MainWindow& window = *FWindow->Window;
    TStalledServer stalledServer;
    if (stalled) {
        Action(window, "ActionStop")->trigger();
        RemotePort(window)->setValue(stalledServer.Port());
        Action(window, "ActionStart")->trigger();
        QVERIFY(Inside(window).listener().Listening());
    }
    if (!showFilename) {
        Action(window, "ActionShowFilename")->trigger();
    }
    Connect();
    const TQtIndicatorRow* row = Inside(window).indicatorBox().PlacedRows().front();
    QTRY_COMPARE(row->NamePanel().StateText(), state);
    QCOMPARE(row->NamePanel().Text(), QString());  // no file: the state shows, in grey
    QCOMPARE(row->NamePanel().ShownText(), state);
}

QTEST_MAIN(TestWindowRows)
#include "tst_window_rows.moc"
