#pragma once

// What the relay is measured against: socat -b65536 (a do-nothing relay
// with 64 KiB buffers) and stunnel4 in client mode (plain in, TLS out),
// Debian's packages. Each case that needs one skips with a note when it is
// not installed.

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "loopback_peer.h"

namespace varnel::test {

// A program of that name on PATH.
bool ProgramInstalled(const std::string& program);
// Says why, in the output, when program is missing; false then.
bool InstalledOrSkip(benchmark::State& state, const std::string& program, const std::string& package);

// socat -b65536, one process per connection, handed the accepted newsreader
// socket as its descriptor 3.
class TSocatRelay {
public:
    explicit TSocatRelay(int remotePort);
    // socat ends when the newsreader and the server have closed; this is
    // for a benchmark that ended early.
    ~TSocatRelay();
    TSocatRelay(const TSocatRelay&) = delete;
    TSocatRelay& operator=(const TSocatRelay&) = delete;

    int Port() const { return FListener.Port(); }
    // CPU seconds of the socat serving the latest connection.
    double CpuSeconds() const;

private:
    void Serve(TPeerSocket& client);

    const std::string FTarget;
    std::atomic<pid_t> FPid{0};
    TLoopbackNewsServer FListener;
};

// stunnel4 as a TLS client in front of a TLS news server: newsreaders
// connect to Port() in plain text, stunnel speaks TLS to the server and
// checks its certificate against caFile. One process, in the foreground.
class TStunnelClient {
public:
    TStunnelClient(int tlsServerPort, const std::string& caFile);
    ~TStunnelClient();
    TStunnelClient(const TStunnelClient&) = delete;
    TStunnelClient& operator=(const TStunnelClient&) = delete;

    int Port() const { return FPort; }
    // False when it did not come up (its log says why).
    bool Listening() const { return FListening; }
    double CpuSeconds() const;

private:
    std::filesystem::path FFolder;
    int FPort = 0;
    pid_t FPid = -1;
    bool FListening = false;
};

}  // namespace varnel::test
