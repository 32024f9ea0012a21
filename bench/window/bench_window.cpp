// Window mode must not slow the relay: one newsreader fetches a 200 MB yEnc
// article and a 100,000-line text reply through the listener, once with the
// window (offscreen, every indicator on, the GUI thread serving the rows) and
// once as console mode runs it, against the same loopback news server in the
// same run. The summary gives window mode's throughput as a share of console
// mode's.
//
//   build/bench/window/bench_window

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/console/console_strip.h"
#include "app/window/main_window.h"
#include "loopback_peer.h"
#include "relay/listener.h"
#include "service/gui_handoff.h"
#include "window_bench_support.h"

namespace varnel::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kArticleBytes = 200 * 1024 * 1024;
constexpr int kTextLines = 100000;

const std::string& YEncArticle() {
    static const std::string kWire = YEncArticleWire(kArticleBytes, "bench.bin");
    return kWire;
}

const std::string& TextReply() {
    static const std::string kWire = [] {
        std::string text;
        AppendLine(text, "224 overview information follows");
        for (int i = 0; i < kTextLines; ++i) {
            AppendLine(text,
                       std::to_string(100000 + i) +
                           "\tRe: [ANN] a subject line of ordinary length\tPoster Name <poster@example.org>\t"
                           "Sat, 1 Mar 2026 12:00:00 +0000\t<" +
                           std::to_string(i) + "@news.example.org>\t\t2400\t40");
        }
        AppendLine(text, ".");
        return text;
    }();
    return kWire;
}

// ARTICLE gets the yEnc article, XOVER the text reply, QUIT ends.
void BenchServer(test::TPeerSocket& socket) {
    ServeReplies(socket, [](const std::string& command) -> const std::string& {
        return command.starts_with("ARTICLE") ? YEncArticle() : TextReply();
    });
}

struct TFigures {
    std::map<std::string, double> BytesPerSecond;
};
TFigures& Figures() {
    static TFigures figures;
    return figures;
}

// One newsreader session through a listener on `port`. Meanwhile this
// thread serves the hand-offs: through the window's event loop, or as the
// console mode does, waiting in the hand-off itself.
double Fetch(int port, const char* command, TGuiHandoff* consoleHandoff) {
    std::atomic<bool> done{false};
    std::size_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        test::TPeerSocket socket = test::TPeerSocket::Connect(port);
        socket.ReadUntil("\r\n", 30s);
        socket.SendAll(std::string(command) + "\r\n");
        received = DrainReply(socket.Fd());
        socket.SendAll("QUIT\r\n");
        done = true;
    });
    if (consoleHandoff != nullptr) {
        consoleHandoff->WaitServing([&] { return done.load(); });
    } else {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done) loop.quit();
        });
        poll.start(1);
        loop.exec();
    }
    reader.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (received == 0) return 0;
    return static_cast<double>(received) / seconds;
}

void Report(benchmark::State& state, const std::string& name, double bytesPerSecond, std::size_t inputBytes) {
    state.counters["MB/s out"] = bytesPerSecond / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(inputBytes));
    auto& best = Figures().BytesPerSecond[name];
    best = std::max(best, bytesPerSecond);
}

const char* CommandOf(int which) {
    return which == 0 ? "ARTICLE" : "XOVER";
}
std::size_t InputOf(int which) {
    return which == 0 ? YEncArticle().size() : TextReply().size();
}
std::string NameOf(int which) {
    return which == 0 ? "yEnc article" : "text reply";
}

void BM_ConsoleMode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    InputOf(which);
    test::TLoopbackNewsServer server(BenchServer);
    TGuiHandoff handoff;
    TTranscodeSnapshot options;
    // The console's rows, as when its output is not a terminal.
    std::FILE* sink = std::fopen("/dev/null", "w");
    TConsoleStrip strip(sink, false);
    TListener listener(handoff, &strip, options);
    listener.SetConnectionSettings({"127.0.0.1", server.Port(), 0});
    listener.StartListening(0, true);
    for (auto _ : state) {
        const double rate = Fetch(listener.ListeningPort(), CommandOf(which), &handoff);
        state.SetIterationTime(static_cast<double>(InputOf(which)) / std::max(rate, 1.0));
        Report(state, "console " + NameOf(which), rate, InputOf(which));
    }
    listener.StopListening();
    std::fclose(sink);
}

void BM_WindowMode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    InputOf(which);
    test::TLoopbackNewsServer server(BenchServer);
    StderrPresenter presenter;
    TWindowPresenters presenters;
    presenters.Messages = &presenter;
    MainWindow window({}, presenters);
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("edtServerName"))->setEditText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox*>(QStringLiteral("sedtPort"))->setValue(server.Port());
    // The window wants a fixed port: take one the kernel has just freed.
    {
        TGuiHandoff probeHandoff;
        TTranscodeSnapshot probeOptions;
        TListener probe(probeHandoff, nullptr, probeOptions);
        probe.StartListening(0, true);
        window.findChild<QSpinBox*>(QStringLiteral("sedtProxyPort"))->setValue(probe.ListeningPort());
    }
    window.findChild<QAction*>(QStringLiteral("ActionStart"))->trigger();
    // Stop is enabled exactly while the window listens, on the port it shows.
    if (!window.findChild<QAction*>(QStringLiteral("ActionStop"))->isEnabled()) {
        state.SkipWithError("the window did not start listening");
        return;
    }
    const int port = window.findChild<QSpinBox*>(QStringLiteral("sedtProxyPort"))->value();
    for (auto _ : state) {
        const double rate = Fetch(port, CommandOf(which), nullptr);
        state.SetIterationTime(static_cast<double>(InputOf(which)) / std::max(rate, 1.0));
        Report(state, "window " + NameOf(which), rate, InputOf(which));
    }
    window.findChild<QAction*>(QStringLiteral("ActionStop"))->trigger();
}

// The machine is shared, so each mode gets a few runs and the summary takes
// each one's best.
BENCHMARK(BM_ConsoleMode)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"text"})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMode)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"text"})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel::bench

int main(int argc, char** argv) {
    const varnel::bench::BenchEnvironment environment;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& rates = varnel::bench::Figures().BytesPerSecond;
    for (const char* what : {"yEnc article", "text reply"}) {
        const double console = rates[std::string("console ") + what];
        const double window = rates[std::string("window ") + what];
        if (console > 0 && window > 0) {
            std::printf("%-13s console %8.1f MB/s  window %8.1f MB/s  window/console %5.1f%%\n", what,
                        console / 1e6, window / 1e6, 100.0 * window / console);
        }
    }
    return 0;
}
