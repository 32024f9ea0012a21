// What ten fast downloads cost the GUI thread: ten newsreaders fetch yEnc
// articles as fast as the loopback lets them, through the window's own
// service (offscreen, every indicator on), first with the window shown and
// then hidden as in the tray. For each: the data rate, the GUI thread's CPU
// seconds per 10 s of the run (in its own code and in the kernel, where
// the network's interrupts that land on it count too), and the paints per
// second.
//
//   build/bench/window/bench_gui_thread [seconds per run, default 10]

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/window/main_window.h"
#include "loopback_peer.h"
#include "window_bench_support.h"

namespace varnel::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kNewsreaders = 10;
constexpr std::size_t kArticleBytes = 4 * 1024 * 1024;

const std::string& Article() {
    static const std::string kWire = YEncArticleWire(kArticleBytes, "holiday.part01.rar");
    return kWire;
}

void ArticleServer(test::TPeerSocket& socket) {
    ServeReplies(socket, [](const std::string&) -> const std::string& { return Article(); });
}

// This thread's CPU seconds so far: in its own code, and in the kernel
// (where the interrupts that come while it runs are counted too).
struct TCpu {
    double User = 0;
    double System = 0;
};
TCpu ThreadCpu() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return TCpu{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

class PaintCounter final : public QObject {
public:
    long Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

struct TRun {
    double MegabytesPerSecond = 0;
    double UserPer10s = 0;
    double SystemPer10s = 0;
    double PaintsPerSecond = 0;
};

// Ten newsreaders fetch articles until `length` has passed; meanwhile this
// thread runs the window's event loop.
TRun Download(int port, std::chrono::seconds length, PaintCounter& counter) {
    std::atomic<int> finished{0};
    std::atomic<std::size_t> received{0};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + length;
    std::vector<std::thread> readers;
    readers.reserve(kNewsreaders);
    for (int i = 0; i < kNewsreaders; ++i) {
        readers.emplace_back([&] {
            test::TPeerSocket socket = test::TPeerSocket::Connect(port);
            socket.ReadUntil("\r\n", 30s);
            while (std::chrono::steady_clock::now() < deadline) {
                socket.SendAll("ARTICLE 1\r\n");
                const std::size_t got = DrainReply(socket.Fd());
                if (got == 0) break;
                received += got;
            }
            socket.SendAll("QUIT\r\n");
            ++finished;
        });
    }
    counter.Paints = 0;
    const TCpu before = ThreadCpu();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (finished == kNewsreaders) loop.quit();
    });
    check.start(10);
    loop.exec();
    const TCpu after = ThreadCpu();
    for (std::thread& reader : readers) reader.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return TRun{static_cast<double>(received) / 1e6 / seconds, (after.User - before.User) * 10.0 / seconds,
                (after.System - before.System) * 10.0 / seconds,
                static_cast<double>(counter.Paints) / seconds};
}

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int Run(std::chrono::seconds length) {
    Article();
    test::TLoopbackNewsServer server(ArticleServer);
    StderrPresenter presenter;
    TWindowPresenters presenters;
    presenters.Messages = &presenter;
    MainWindow window({}, presenters);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("edtServerName"))->setEditText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox*>(QStringLiteral("sedtPort"))->setValue(server.Port());
    window.findChild<QSpinBox*>(QStringLiteral("sedtProxyPort"))->setValue(FreePort());
    window.findChild<QAction*>(QStringLiteral("ActionStart"))->trigger();
    if (!window.findChild<QAction*>(QStringLiteral("ActionStop"))->isEnabled()) {
        std::fprintf(stderr, "the window did not start listening\n");
        return 1;
    }
    const int port = window.findChild<QSpinBox*>(QStringLiteral("sedtProxyPort"))->value();
    std::printf("%d newsreaders, %zu MB yEnc articles, %lld s a run\n", kNewsreaders, kArticleBytes >> 20,
                static_cast<long long>(length.count()));
    for (const bool shown : {true, false}) {
        window.setVisible(shown);
        const TRun run = Download(port, length, counter);
        std::printf(
            "%-7s %8.1f MB/s  GUI thread CPU per 10 s: %5.2f s (user %5.2f s, system %5.2f s)  %7.1f "
            "paints/s\n",
            shown ? "shown" : "hidden", run.MegabytesPerSecond, run.UserPer10s + run.SystemPer10s,
            run.UserPer10s, run.SystemPer10s, run.PaintsPerSecond);
        std::fflush(stdout);
    }
    window.findChild<QAction*>(QStringLiteral("ActionStop"))->trigger();
    qApp->removeEventFilter(&counter);
    return 0;
}

}  // namespace
}  // namespace varnel::bench

int main(int argc, char** argv) {
    const varnel::bench::BenchEnvironment environment;
    QApplication application(argc, argv);
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    return varnel::bench::Run(std::chrono::seconds(seconds > 0 ? seconds : 10));
}
