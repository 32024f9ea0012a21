#pragma once

// The program as users run it: "varnel /console" as a child process of the
// benchmark, its settings in a temporary folder of its own (never the
// user's), its output going to a file there.

#include <sys/types.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_peer.h"

namespace varnel::test {

// Stopped with SIGTERM and awaited by the destructor. Owns the child and its
// temporary folder.
class TConsoleChild {
public:
    // settingsText: lines for "varnel /settings" (settings_text.h), applied
    // before the start, such as "Decode" off; extraArgs: "/tls" and the like.
    // binary: the program to start, ConsoleBinary() when empty.
    TConsoleChild(int remotePort, int localPort, const std::string& settingsText = {},
                  const std::vector<std::string>& extraArgs = {}, const std::string& binary = {});
    ~TConsoleChild();
    TConsoleChild(const TConsoleChild&) = delete;
    TConsoleChild& operator=(const TConsoleChild&) = delete;

    pid_t Pid() const { return FPid; }
    // A "VmHWM"-style line of /proc/PID/status in kB, -1 when missing.
    long StatusKB(std::string_view field) const;
    // Threads of the child with this name; all of them for an empty name.
    int ThreadsNamed(const std::string& name) const;
    // CPU seconds the whole process has used so far.
    double CpuSeconds() const;

private:
    pid_t FPid = -1;
    std::filesystem::path FFolder;
};

// Starts "varnel /console" in front of the server at remotePort and waits
// until it listens on localPort. Null (the benchmark skipped) when it does not.
std::unique_ptr<TConsoleChild> StartConsole(benchmark::State& state, int remotePort, int localPort,
                                            const std::string& settingsText = {},
                                            const std::vector<std::string>& extraArgs = {},
                                            const std::string& binary = {});

// The built program, or the one VARNEL_BENCH_BINARY names (to compare two
// builds on the same machine).
std::string ConsoleBinary();

// The program VARNEL_BENCH_BASELINE names, to run in turns beside the built
// one (a change's cost, measured as users run it); empty when unset.
std::string BaselineBinary();

// The settings text that turns decoding off.
std::string DecodingOffSettings();

// CPU seconds of a clock, 0 when it cannot be read.
double ClockSeconds(clockid_t clock);
// CPU seconds process pid has used so far, 0 when it cannot be read.
double ProcessCpuSeconds(pid_t pid);

}  // namespace varnel::test
