#include "relay/activity_reporter.h"

#include <utility>

namespace varnel {

std::string ActivityText(const TActivityEvent& event) {
    std::string text = "Connection " + std::to_string(event.Connection);
    switch (event.Kind) {
        case TActivityKind::Opened:
            return text + " opened";
        case TActivityKind::Closed:
            return event.Reason.empty() ? text + " closed" : text + " closed: " + event.Reason;
        case TActivityKind::Block:
            break;
    }
    return text + ": " + BlockLabel(event.Check) + ": " + BlockResultText(event.Check);
}

TActivityReporter::TActivityReporter(TGuiHandoff& handoff, TActivitySink* sink, int connection)
    : FHandoff(handoff), FSink(sink), FConnection(connection) {}

void TActivityReporter::Add(TActivityEvent event) {
    if (!FSink) return;
    event.Time = std::chrono::system_clock::now();
    event.Connection = FConnection;
    FEvents.push_back(std::move(event));
}

void TActivityReporter::Opened() {
    Add({TActivityKind::Opened, {}, 0, {}, {}});
    Post(TClock::now());
}

void TActivityReporter::Closed(const std::string& reason) {
    Add({TActivityKind::Closed, {}, 0, reason, {}});
    Post(TClock::now());
}

void TActivityReporter::Block(const TBlockCheck& check) {
    Add({TActivityKind::Block, {}, 0, {}, check});
    if (FEvents.size() >= kBatchLimit) Post(TClock::now());
}

bool TActivityReporter::Waiting() const {
    return FSink && (!FEvents.empty() || FFromServer != 0 || FToNewsreader != 0);
}

void TActivityReporter::Update(TClock::time_point now) {
    if (Waiting() && now - FLastPost >= kMinInterval) Post(now);
}

int TActivityReporter::Timeout(TClock::time_point now) const {
    if (!Waiting()) return -1;
    const auto due = FLastPost + kMinInterval;
    if (due <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

void TActivityReporter::Post(TClock::time_point now) {
    if (!Waiting()) return;
    FHandoff.Post([sink = FSink, events = std::exchange(FEvents, {}),
                   fromServer = std::exchange(FFromServer, 0),
                   toNewsreader = std::exchange(FToNewsreader, 0)] {
        if (fromServer != 0 || toNewsreader != 0) sink->ActivityBytes(fromServer, toNewsreader);
        for (const TActivityEvent& event : events) sink->ActivityEvent(event);
    });
    FLastPost = now;
}

}  // namespace varnel
