/*
 * Builds the benchmarks' wire data and plays both ends of a loopback NNTP session. YEncArticleWire
 * turns a seeded random file into a yEnc article behind a 220 line, ServeReplies answers each
 * command with the reply its callback gives, and DrainReply reads the newsreader's side until the
 * closing dot line. BenchEnvironment points Qt at the offscreen platform and a temporary settings
 * folder before the application is made.
 */
#include "window_bench_support.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "yenc_writer.h"

namespace varnel::bench {

void AppendLine(std::string& wire, std::string_view line) {
    wire.append(line);
    wire.append("\r\n");
}

std::string YEncArticleWire(std::size_t bytes, std::string_view fileName) {
    // The fixed seed gives the same bytes for a given size on every run.
    std::mt19937_64 random(2026);
    std::string file(bytes, '\0');
    for (std::size_t i = 0; i < file.size(); i += 8) {
        const std::uint64_t word = random();
        // The bound on i + k keeps a size that is not a multiple of 8 inside the string.
        for (std::size_t k = 0; k < 8 && i + k < file.size(); ++k)
            file[i + k] = static_cast<char>(word >> (8 * k));
    }
    const auto post = varnel::test::YEncPost(file, fileName, 1);
    std::string text;
    text.reserve(bytes + bytes / 16);
    AppendLine(text, "220 0 <bench@example.org> article");
    for (const auto& line : post.front()) AppendLine(text, line);
    return text;
}

void ServeReplies(test::TPeerSocket& socket,
                  const std::function<const std::string&(const std::string&)>& replyTo) {
    using namespace std::chrono_literals;
    socket.SendAll("200 bench news server ready\r\n");
    for (;;) {
        const std::string command = socket.ReadUntil("\r\n", 60s);
        if (command.empty() || command.starts_with("QUIT")) return;
        socket.SendAll(replyTo(command));
    }
}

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
        // Only the last 8 bytes are kept across reads, enough to find the 5-byte end marker even
        // when it is split over two recv calls.
        tail.append(buffer.data() + std::max<ssize_t>(0, got - 8), buffer.data() + got);
        if (tail.size() > 8) tail.erase(0, tail.size() - 8);
        if (tail.ends_with(kEnd)) return total;
    }
}

BenchEnvironment::BenchEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
}

void StderrPresenter::showMessage(QWidget*, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void StderrPresenter::showError(QWidget*, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace varnel::bench
