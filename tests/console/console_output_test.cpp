// The console's output thread: lines are dropped only while the output
// takes nothing, and the note says how many.

#include "app/console/console_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace varnel {
namespace {

constexpr int kLines = 20000;
// A queue of a few lines: the writer falls behind at once.
constexpr std::size_t kSmallQueue = 64;

std::string Numbered(int i) {
    return "line " + std::to_string(i);
}

// A regular file always takes what is written: every line arrives, in
// order, and no note claims the output was not read.
TEST(ConsoleOutput, RegularFileGetsEveryLineAndNoNote) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("varnel-output-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        TConsoleOutput output(fd, false, kSmallQueue);
        for (int i = 0; i < kLines; ++i) output.Line(Numbered(i));
    }
    ::close(fd);
    std::ifstream in(path);
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += Numbered(i) + "\n";
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == expected) << "lines lost or a note";
    std::filesystem::remove(path);
}

// A pipe nobody reads: the lines past what it and the queue hold are
// dropped at once, and counted in the note once it is read again.
TEST(ConsoleOutput, UnreadPipeDropsLinesAndSaysHowMany) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    std::string received;
    std::optional<TConsoleOutput> output(std::in_place, pipe[1], false, 1024);
    for (int i = 0; i < kLines; ++i) output->Line(Numbered(i));
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    output->Line("last");
    output.reset();  // writes what waits
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    // Each line arrived or was counted in a note.
    const std::string note = " lines skipped: the output was not read)\n";
    int notes = 0;
    int skipped = 0;
    for (std::size_t at = received.find(note); at != std::string::npos; at = received.find(note, at + 1)) {
        const std::size_t open = received.rfind('(', at);
        ASSERT_NE(open, std::string::npos);
        ++notes;
        skipped += std::stoi(received.substr(open + 1, at - open - 1));
    }
    EXPECT_GT(skipped, 0);
    const auto lines = static_cast<int>(std::count(received.begin(), received.end(), '\n'));
    EXPECT_EQ(lines - notes + skipped, kLines + 1);
}

}  // namespace
}  // namespace varnel
