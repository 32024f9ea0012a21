/*
 * Runs the program under test as a child process and reads its CPU and memory use from /proc. The
 * TConsoleChild constructor applies settings in a fresh temporary folder, points XDG_CONFIG_HOME
 * there, and spawns the binary with stdout and stderr sent to a file. The destructor sends
 * SIGTERM, reaps the child and deletes the folder. StartConsole adds a readiness probe, so a
 * benchmark only gets a child that answers connections. The free helpers pick the binary from
 * environment variables and read CPU clocks.
 */
#include "console_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "settings/settings_command.h"
#include "settings/settings_key.h"
#include "settings/settings_text.h"
#include "settings/settings_values.h"

extern char** environ;

namespace varnel::test {

double ClockSeconds(clockid_t clock) {
    timespec now{};
    // A failed read yields 0 rather than an error, so the CPU figures built on it become zero.
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds(pid_t pid) {
    clockid_t clock;
    // Only a positive pid is queried, because pid 0 would give the calling process's own clock.
    return pid > 0 && ::clock_getcpuclockid(pid, &clock) == 0 ? ClockSeconds(clock) : 0;
}

std::string ConsoleBinary() {
    const char* other = std::getenv("VARNEL_BENCH_BINARY");
    // An empty VARNEL_BENCH_BINARY counts as unset and falls back to the built-in path.
    return other && *other ? other : VARNEL_BINARY;
}

std::string BaselineBinary() {
    const char* baseline = std::getenv("VARNEL_BENCH_BASELINE");
    return baseline ? baseline : "";
}

std::string DecodingOffSettings() {
    return FormatKeyLine(kVarnelKeyPath) + "\n\"Decode\"=dword:00000000\n";
}

TConsoleChild::TConsoleChild(int remotePort, int localPort, const std::string& settingsText,
                             const std::vector<std::string>& extraArgs, const std::string& program) {
    // The serial keeps folders apart when one benchmark process starts several children, as in
    // varnel-bench-4242-1 and varnel-bench-4242-2.
    static int serial = 0;
    FFolder = std::filesystem::temp_directory_path() /
              ("varnel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // The settings database goes under FFolder/Varnel, and FFolder becomes the child's
    // XDG_CONFIG_HOME below.
    std::filesystem::create_directories(FFolder / "Varnel");
    if (!settingsText.empty()) {
        std::istringstream in(settingsText);
        std::ostringstream err;
        // On failure the folder is removed before throwing, because no destructor runs for an
        // object whose constructor throws.
        if (ApplySettingsText(in, err, FFolder / "Varnel" / "settings.sqlite") != 0) {
            std::filesystem::remove_all(FFolder);
            throw std::runtime_error("settings not applied: " + err.str());
        }
    }
    std::string out = (FFolder / "console.out").string();
    const std::string binary = program.empty() ? ConsoleBinary() : program;
    std::vector<std::string> args = {binary, "/console", "/address:127.0.0.1",
                                     "/rport:" + std::to_string(remotePort),
                                     "/lport:" + std::to_string(localPort)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // These pointers point into the strings in args, so args must stay alive until posix_spawn
    // returns; the trailing null ends the list.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child's settings live in the temporary folder, never the user's.
    std::string config = "XDG_CONFIG_HOME=" + FFolder.string();
    // The override goes first and any inherited XDG_CONFIG_HOME is filtered out, so the child's
    // environment holds exactly one.
    std::vector<char*> env = {config.data()};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*e);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // fd 1 is opened on the file and then duplicated onto fd 2, so both streams share one file
    // offset; the open must come first for the dup2 to copy it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number instead of setting errno; a nonzero result means no
    // child exists, so the folder is removed and construction throws.
    int failed = posix_spawn(&FPid, binary.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::filesystem::remove_all(FFolder);
        throw std::runtime_error("cannot start " + binary);
    }
}

TConsoleChild::~TConsoleChild() {
    ::kill(FPid, SIGTERM);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(FFolder, ignored);
}

long TConsoleChild::StatusKB(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(std::string(field) + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

int TConsoleChild::ThreadsNamed(const std::string& name) const {
    int count = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(FPid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (name.empty() || text == name) ++count;
    }
    return count;
}

double TConsoleChild::CpuSeconds() const {
    return ProcessCpuSeconds(FPid);
}

namespace {

// The child listens once a connection gets its greeting.
bool WaitListening(int port, std::chrono::milliseconds timeout) {
    // A probe runs every 20 ms until a greeting line arrives or the deadline passes; a connection
    // that fails shows as Fd() below 0.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        TPeerSocket probe = TPeerSocket::Connect(port);
        if (probe.Fd() >= 0 && !probe.ReadUntil("\r\n", 2s).empty()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

std::unique_ptr<TConsoleChild> StartConsole(benchmark::State& state, int remotePort, int localPort,
                                            const std::string& settingsText,
                                            const std::vector<std::string>& extraArgs,
                                            const std::string& binary) {
    auto child = std::make_unique<TConsoleChild>(remotePort, localPort, settingsText, extraArgs, binary);
    // Returning null destroys child, which stops the process and removes its folder.
    if (!WaitListening(localPort, 10s)) {
        state.SkipWithError("varnel /console did not start listening");
        return nullptr;
    }
    // The probe's connection must be gone before more fit the limit.
    std::this_thread::sleep_for(200ms);
    return child;
}

}  // namespace varnel::test
