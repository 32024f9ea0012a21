#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "relay/activity.h"
#include "relay/gui_handoff.h"

namespace varnel {

// One relay's reports to the activity log. Events and byte counts gather
// here and go to the GUI thread together, posted, at most once per
// kMinInterval (or at once when kBatchLimit events wait): a download moves
// thousands of reads a second, and the log needs none of them one by one.
// Without a sink it does nothing at all.
class TActivityReporter {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kMinInterval{100};
    static constexpr std::size_t kBatchLimit = 256;

    TActivityReporter(TGuiHandoff& handoff, TActivitySink* sink, int connection);
    TActivityReporter(const TActivityReporter&) = delete;
    TActivityReporter& operator=(const TActivityReporter&) = delete;

    int Connection() const { return FConnection; }

    void Opened();
    // Posts everything that waits, this last event included.
    void Closed(const std::string& reason);
    void Block(const TBlockCheck& check);
    void Article(const TArticleReport& report);
    // A line of its own about the connection.
    void Note(const std::string& text);
    void FromServer(std::size_t bytes) { FFromServer += static_cast<std::int64_t>(bytes); }
    void ToNewsreader(std::size_t bytes) { FToNewsreader += static_cast<std::int64_t>(bytes); }

    // Posts what waits once its time has come.
    void Update(TClock::time_point now);
    // Milliseconds until Update has something to post, -1 when nothing waits.
    int Timeout(TClock::time_point now) const;

private:
    void Add(TActivityEvent event);
    bool Waiting() const;
    void Post(TClock::time_point now);

    TGuiHandoff& FHandoff;
    TActivitySink* FSink;
    int FConnection;
    std::vector<TActivityEvent> FEvents;
    std::int64_t FFromServer = 0;
    std::int64_t FToNewsreader = 0;
    TClock::time_point FLastPost{};
};

}  // namespace varnel
