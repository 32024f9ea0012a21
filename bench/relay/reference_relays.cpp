/*
 * Starts, and tears down, the outside programs a benchmark compares against: one socat per
 * connection and one stunnel4 process. Each relay keeps its child's pid, so ProcessCpuSeconds can
 * read that child's CPU time, and its destructor signals a child that is still running.
 */
#include "reference_relays.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "console_child.h"

extern char** environ;

namespace varnel::test {

// Tests each colon-separated PATH entry for an executable of that name. With "/usr/bin:/bin" and
// "socat" it tries "/usr/bin/socat", then "/bin/socat". An unset PATH falls back to
// "/usr/bin:/bin".
bool ProgramInstalled(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        // The last entry has no colon after it, so npos is clamped to the string's end; at then
        // passes the size and the loop stops.
        std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool InstalledOrSkip(benchmark::State& state, const std::string& program, const std::string& package) {
    if (ProgramInstalled(program)) return true;
    state.SkipWithError(
        (program + " is not installed: no reference (apt-get install " + package + ")").c_str());
    return false;
}

TSocatRelay::TSocatRelay(int remotePort)
    : FTarget("TCP:127.0.0.1:" + std::to_string(remotePort)),
      FListener([this](TPeerSocket& client) { Serve(client); }) {}

TSocatRelay::~TSocatRelay() {
    if (const pid_t pid = FPid; pid > 0) ::kill(pid, SIGTERM);
}

double TSocatRelay::CpuSeconds() const {
    return ProcessCpuSeconds(FPid);
}

void TSocatRelay::Serve(TPeerSocket& client) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Gives socat the accepted socket as its descriptor 3, which the "FD:3" address names.
    posix_spawn_file_actions_adddup2(&actions, client.Fd(), 3);
    std::string program = "socat", buffer = "-b65536", newsreader = "FD:3", target = FTarget;
    char* argv[] = {program.data(), buffer.data(), newsreader.data(), target.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, "socat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return;
    // Serve blocks until socat exits, so FPid holds the pid only while socat runs, for CpuSeconds
    // and the destructor.
    FPid = pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    FPid = 0;
}

TStunnelClient::TStunnelClient(int tlsServerPort, const std::string& caFile) {
    FFolder = std::filesystem::temp_directory_path() / ("varnel-stunnel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FFolder);
    FPort = UnusedPort();
    const std::string config = (FFolder / "stunnel.conf").string();
    {
        std::ofstream out(config);
        out << "foreground = quiet\n"
            << "debug = 3\n"
            << "pid =\n"
            << "output = " << (FFolder / "stunnel.log").string() << "\n"
            << "[news]\n"
            << "client = yes\n"
            << "accept = 127.0.0.1:" << FPort << "\n"
            << "connect = 127.0.0.1:" << tlsServerPort << "\n"
            << "CAfile = " << caFile << "\n"
            << "verifyChain = yes\n"
            << "checkIP = 127.0.0.1\n";
    }
    std::string program = "stunnel4", file = config;
    char* argv[] = {program.data(), file.data(), nullptr};
    // On failure FPid becomes -1, so the destructor signals nothing, and Listening stays false.
    if (::posix_spawnp(&FPid, "stunnel4", nullptr, nullptr, argv, environ) != 0) {
        FPid = -1;
        return;
    }
    // Polls every 20 ms, for up to 10 s, by connecting to the chosen port until stunnel accepts.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!FListening && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        FListening = TPeerSocket::Connect(FPort).Fd() >= 0;
    }
}

// Waits for stunnel to exit before removing the folder that holds its config and log.
TStunnelClient::~TStunnelClient() {
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
}

double TStunnelClient::CpuSeconds() const {
    return ProcessCpuSeconds(FPid);
}

}  // namespace varnel::test
