/*
 * Tracks what each fill server may still be given, under one mutex: how many connections it holds,
 * until when it is skipped, and how many articles were filled. Reserve counts a connection only
 * when the server is outside its penalty and under its limit, so each successful Reserve needs one
 * Release.
 */
#include "relay/fill_servers.h"

#include <algorithm>
#include <utility>

namespace varnel {

// Each server starts with no connections and its skip time at the clock's epoch, so none starts
// skipped.
TFillServers::TFillServers(std::vector<TFillServerSettings> servers, TFillTimes times) : FTimes(times) {
    FServers.reserve(servers.size());
    for (TFillServerSettings& settings : servers) FServers.push_back({std::move(settings)});
}

void TFillServers::PrepareTls() {
    for (TState& state : FServers) {
        TFillServerSettings& server = state.Settings;
        // Servers without TLS, or already given a context, are left as they are, so a second call
        // builds nothing.
        if (!server.UseTls || server.Tls) continue;
        try {
            server.Tls = TTlsClientContext::Create(server.CaFile);
        } catch (const TTlsSetupError& error) {
            throw TTlsSetupError("fill server " + server.Host + ": " + error.what());
        }
    }
}

bool TFillServers::Reserve(std::size_t index, TClock::time_point now) {
    const std::lock_guard lock(FLock);
    TState& state = FServers[index];
    // With Connections 4 and Open 4 this returns false; index must be below Count().
    if (now < state.SkippedUntil || state.Open >= state.Settings.Connections) return false;
    ++state.Open;
    return true;
}

void TFillServers::Release(std::size_t index) {
    const std::lock_guard lock(FLock);
    --FServers[index].Open;
}

bool TFillServers::Penalize(std::size_t index, TClock::time_point now) {
    const std::lock_guard lock(FLock);
    TState& state = FServers[index];
    // A running penalty is not extended: with a 600 s penalty begun at 0 s, a failure at 100 s
    // returns false and the end stays at 600 s.
    const bool began = now >= state.SkippedUntil;
    if (began) state.SkippedUntil = now + FTimes.Penalty;
    return began;
}

bool TFillServers::Penalized(std::size_t index, TClock::time_point now) const {
    const std::lock_guard lock(FLock);
    return now < FServers[index].SkippedUntil;
}

void TFillServers::CountFilled() {
    const std::lock_guard lock(FLock);
    ++FFilled;
}

std::uint64_t TFillServers::Filled() const {
    const std::lock_guard lock(FLock);
    return FFilled;
}

int TFillServers::Open(std::size_t index) const {
    const std::lock_guard lock(FLock);
    return FServers[index].Open;
}

std::string DurationText(std::chrono::milliseconds limit) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    // Whole minutes show as minutes, "10 minutes" for 600000 ms; anything else shows as whole
    // seconds, at least 1: 90000 ms gives "90 s", 500 ms gives "1 s".
    if (minutes >= 1 && limit % std::chrono::minutes(1) == std::chrono::milliseconds(0))
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return std::to_string(
               std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(limit).count())) +
           " s";
}

}  // namespace varnel
