// Window mode must not slow the relay: one newsreader fetches a 200 MB yEnc
// article and a 100,000-line text reply through the listener, once with the
// window (offscreen, every indicator on, the GUI thread serving the rows) and
// once as console mode runs it, against the same loopback news server in the
// same run. The summary gives window mode's throughput as a share of console
// mode's.
//
//   build/bench/window/bench_window

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/console/console_strip.h"
#include "app/window/main_window.h"
#include "loopback_peer.h"
#include "relay/listener.h"
#include "service/gui_handoff.h"
#include "services/message_presenter.h"
#include "yenc_writer.h"

namespace varnel::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kArticleBytes = 200 * 1024 * 1024;
constexpr int kTextLines = 100000;

void AppendLine(std::string& wire, std::string_view line) {
    wire.append(line);
    wire.append("\r\n");
}

const std::string& YEncArticle() {
    static const std::string kWire = [] {
        std::mt19937_64 random(2026);
        std::string file(kArticleBytes, '\0');
        for (std::size_t i = 0; i < file.size(); i += 8) {
            const std::uint64_t word = random();
            for (std::size_t k = 0; k < 8; ++k) file[i + k] = static_cast<char>(word >> (8 * k));
        }
        const auto post = varnel::test::YEncPost(file, "bench.bin", 1);
        std::string text;
        text.reserve(kArticleBytes + kArticleBytes / 16);
        AppendLine(text, "220 0 <bench@example.org> article");
        for (const auto& line : post.front()) AppendLine(text, line);
        return text;
    }();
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
    socket.SendAll("200 bench news server ready\r\n");
    for (;;) {
        const std::string command = socket.ReadUntil("\r\n", 60s);
        if (command.empty() || command.starts_with("QUIT")) return;
        socket.SendAll(command.starts_with("ARTICLE") ? YEncArticle() : TextReply());
    }
}

// Reads until the reply's final "." line; returns the bytes received.
std::size_t DrainReply(int fd) {
    static constexpr std::string_view kEnd = "\r\n.\r\n";
    std::vector<char> buffer(256 * 1024);
    std::string tail;
    std::size_t total = 0;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) return total;
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) return total;
        total += static_cast<std::size_t>(got);
        tail.append(buffer.data() + std::max<ssize_t>(0, got - 8), buffer.data() + got);
        if (tail.size() > 8) tail.erase(0, tail.size() - 8);
        if (tail.ends_with(kEnd)) return total;
    }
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

// A benchmark never waits on a message box.
class StderrPresenter final : public MessagePresenter {
public:
    void showMessage(QWidget*, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void showError(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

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
    MainWindow window({}, TWindowPresenters{&presenter, {}, {}, {}, {}, {}});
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;  // the window's options stay out of the user's store
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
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
