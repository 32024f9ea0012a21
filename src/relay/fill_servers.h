#pragma once

// The backup ("fill") servers an article the news server says it does not
// have (430) is asked for by its Message-ID, in priority order. Shared by
// every connection of the running relay: what each server may still be
// given (its connection limit, a penalty after a failed connect or login)
// and how many articles they filled. Any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/tls_client.h"

namespace varnel {

// How long a fill server may take, and how long one that failed is left alone.
struct TFillTimes {
    std::chrono::milliseconds Ready{10000};      // connected, greeted and logged in
    std::chrono::milliseconds FirstByte{30000};  // to the reply's first byte, and between reads after it
    std::chrono::milliseconds Unused{60000};     // a connection asked nothing this long closes
    std::chrono::milliseconds Penalty{600000};   // a failed connect or login: skipped this long
};

struct TFillServerSettings {
    std::string Host;
    int Port = 119;
    bool UseTls = false;
    std::string CaFile{};
    // Made from CaFile when the list is set up; null without TLS.
    std::shared_ptr<const TTlsClientContext> Tls{};
    std::string User{};  // empty: no AUTHINFO
    std::string Password{};
    int Connections = 4;  // across the whole relay
};

class TFillServers {
public:
    using TClock = std::chrono::steady_clock;

    explicit TFillServers(std::vector<TFillServerSettings> servers, TFillTimes times = {});

    // Before the first connection: each TLS server's trust, from its CA
    // file. Throws TTlsSetupError naming the server, as the main server's
    // CA file does.
    void PrepareTls();

    std::size_t Count() const { return FServers.size(); }
    const TFillServerSettings& Server(std::size_t index) const { return FServers[index].Settings; }
    const TFillTimes& Times() const { return FTimes; }

    // Whether server index may be asked now: not in its penalty. A
    // connection to it is then counted against its limit; false when that
    // is reached too.
    bool Reserve(std::size_t index, TClock::time_point now);
    void Release(std::size_t index);
    // Its connect or login failed: skipped until the penalty ends. True when
    // this began the penalty (the one to say why), false when another
    // connection's failure had begun it already.
    bool Penalize(std::size_t index, TClock::time_point now);
    bool Penalized(std::size_t index, TClock::time_point now) const;

    void CountFilled();
    std::uint64_t Filled() const;
    // Connections opened to server index so far, for the tests' bounds.
    int Open(std::size_t index) const;

private:
    struct TState {
        TFillServerSettings Settings;
        int Open = 0;
        TClock::time_point SkippedUntil{};
    };

    mutable std::mutex FLock;
    std::vector<TState> FServers;
    TFillTimes FTimes;
    std::uint64_t FFilled = 0;
};

// "10 minutes", "30 s": how long a limit is, for the log.
std::string DurationText(std::chrono::milliseconds limit);

}  // namespace varnel
