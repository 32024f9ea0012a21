// Starting the window program, without making a window: a command line in
// error ends the start, and one window per user (the instance socket, a
// second start handing over to the first).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/window/single_instance.h"
#include "app/window/window_mode.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// What work wrote to stderr.
template <typename TWork>
QString StandardErrorOf(TWork work) {
    QTemporaryFile file;
    if (!file.open()) {
        return QStringLiteral("(no temporary file)");
    }
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    return QString::fromLocal8Bit(file.readAll());
}

}  // namespace

class TestWindowStart : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOverToTheFirst_data();
    void secondStartHandsOverToTheFirst();
    void commandLineErrorEndsTheStart_data();
    void commandLineErrorEndsTheStart();
    void staleInstanceSocketDoesNotBlock();
    void instanceSocketDropsAPeerThatNeverEndsItsLine();
    void handOverGivesUpOnAnAnswerWithoutEnd_data();
    void handOverGivesUpOnAnAnswerWithoutEnd();
    void windowProgramAnswersHelpWithoutAWindow_data();
    void windowProgramAnswersHelpWithoutAWindow();
};

// The real program started a second time, as a user would, while this
// process holds the instance socket in a runtime folder of its own.
void TestWindowStart::secondStartHandsOverToTheFirst_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("window mode hands over") << QStringList() << 0 << true;
    QTest::newRow("with its arguments") << QStringList{"/a:news.other.test", "/rport:563"} << 0 << true;
    QTest::newRow("console mode is not affected") << QStringList{"/console"} << 1 << false;
    QTest::newRow("settings mode is not affected") << QStringList{"/settings"} << 0 << false;
}

void TestWindowStart::secondStartHandsOverToTheFirst() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, handedOver);
    TempSettings settings;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    SingleInstance first;
    QVERIFY(first.listen());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.setStandardInputFile(QProcess::nullDevice());
    second.start(QStringLiteral(VARNEL_BINARY), args);
    QVERIFY(second.waitForStarted());
    // Events keep flowing meanwhile, so this process can answer the hand-over.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), exitCode);
    QCOMPARE(activations.size(), handedOver ? 1 : 0);
    if (handedOver) {
        QCOMPARE(activations.first().first().toStringList(), args);
    }
}

void TestWindowStart::commandLineErrorEndsTheStart_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("an unknown parameter")
        << QStringList{"/a:host1", "/bogus"} << "Invalid parameter '/bogus'";
    QTest::newRow("a port out of range")
        << QStringList{"/rport:65536"} << "Invalid remote port number: /rport:65536";
    QTest::newRow("no error") << QStringList{"/a:host1", "/rport:563"} << QString();
}

// A command line in error is named, with the usage, on stderr and in the
// command line's error box, and the start goes no further.
void TestWindowStart::commandLineErrorEndsTheStart() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QStringList boxes;
    bool accepted = false;
    const QString errors = StandardErrorOf([&] {
        accepted = CommandLineAccepted(ParseArguments(args), [&](QWidget* parent, const QString& text) {
            QCOMPARE(parent, nullptr);
            boxes << text;
        });
    });
    QCOMPARE(accepted, error.isEmpty());
    if (error.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        QVERIFY(errors.isEmpty());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(error + QStringLiteral("\r\n\r\nUsage: varnel ")),
             qPrintable(boxes.first()));
    QCOMPARE(errors, boxes.first() + QLatin1Char('\n'));
}

void TestWindowStart::staleInstanceSocketDoesNotBlock() {
    QTemporaryDir runtime;
    const QString name = runtime.filePath(QStringLiteral("varnel-test.instance"));
    {
        // A crashed run leaves its socket file behind, with nobody on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(name));
    QVERIFY(!SingleInstance::handOverToRunning({}, name));
    SingleInstance instance;
    QVERIFY(instance.listen(name));
}

// Whatever reaches the instance socket is read into memory: a peer that
// sends on without a line end is cut off, not buffered without end.
void TestWindowStart::instanceSocketDropsAPeerThatNeverEndsItsLine() {
    QTemporaryDir runtime;
    const QString name = runtime.filePath(QStringLiteral("varnel-test.instance"));
    SingleInstance instance;
    QVERIFY(instance.listen(name));
    QSignalSpy activations(&instance, &SingleInstance::activationRequested);
    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(2000));
    peer.write(QByteArray(65536, 's'));
    QVERIFY(peer.waitForBytesWritten(2000));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(activations.size(), 0);
}

void TestWindowStart::handOverGivesUpOnAnAnswerWithoutEnd_data() {
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("a byte at a time") << 1 << 300;
    QTest::newRow("a flood") << 65536 << 0;
}

// Starting the program asks the socket's owner to show its window: an owner
// that answers without ever ending its line neither holds the start up nor
// fills its memory.
void TestWindowStart::handOverGivesUpOnAnAnswerWithoutEnd() {
    QFETCH(int, pieceSize);
    QFETCH(int, pauseMs);
    QTemporaryDir runtime;
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("varnel-test.instance")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 1), 0);
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        const std::string piece(static_cast<std::size_t>(pieceSize), 's');
        for (int i = 0; i < 20 && !stop; ++i) {
            if (::send(peer, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
            // A paced send: a trickle that never lets the reader's wait for
            // the next byte run out, so only a bound on the whole answer ends it.
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        ::close(peer);
    });
    QElapsedTimer clock;
    clock.start();
    const bool handedOver = SingleInstance::handOverToRunning({}, QFile::decodeName(path));
    const qint64 took = clock.elapsed();
    stop = true;
    owner.join();
    ::close(listener);
    QVERIFY(!handedOver);
    QVERIFY2(took < 4000, qPrintable(QStringLiteral("waited %1 ms").arg(took)));
}

void TestWindowStart::windowProgramAnswersHelpWithoutAWindow_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("starts");
    QTest::newRow("--help") << "--help"
                            << "Usage: varnel ";
    QTest::newRow("-v") << "-v"
                        << "Varnel ";
}

// The window program started by itself with --help or --version prints the
// answer and ends, as varnel does: no display is needed, no window opens.
void TestWindowStart::windowProgramAnswersHelpWithoutAWindow() {
    QFETCH(QString, key);
    QFETCH(QString, starts);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QFileInfo(QStringLiteral(VARNEL_BINARY)).dir().filePath(QStringLiteral("varnel-window")),
                  {key});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(out.startsWith(starts), qPrintable(out));
}

QTEST_MAIN(TestWindowStart)
#include "tst_window_start.moc"
