/*
 * Formats activity-log lines and batches one relay's events and byte counts for the GUI thread.
 * Each event method queues its event through Add, which stamps the time and connection number.
 * Opened and Closed post at once, while other events wait for Update or a full batch of
 * kBatchLimit. Post moves the queue and counters into a closure run on the GUI thread, leaving the
 * reporter's state empty and restarting the interval.
 */
#include "relay/activity_reporter.h"

#include <cstdio>
#include <utility>

namespace varnel {

namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    // Example: Fixed(2.104, 2) gives "2.10".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "2.10 MB", "12.3 kB", "983 bytes".
std::string SizeText(std::int64_t bytes) {
    const auto size = static_cast<double>(bytes);
    // Thresholds are decimal, so 999 stays in bytes and 1000 gives "1.0 kB".
    if (bytes >= 1000000) return Fixed(size / 1e6, 2) + " MB";
    if (bytes >= 1000) return Fixed(size / 1e3, 1) + " kB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string ActivityText(const TActivityEvent& event) {
    std::string text = "Connection " + std::to_string(event.Connection);
    switch (event.Kind) {
        case TActivityKind::Opened:
            return text + " opened";
        case TActivityKind::Closed:
            return event.Reason.empty() ? text + " closed" : text + " closed: " + event.Reason;
        case TActivityKind::Block:
            return text + ": " + BlockCheckText(event.Check);
        case TActivityKind::Article:
            return text + ": " + ArticleText(event.Article);
        case TActivityKind::Note:
            // Note falls through to the shared ending, as would a value outside the enum.
            break;
    }
    return text + ": " + event.Reason;
}

std::string BlockCheckText(const TBlockCheck& check) {
    return BlockLabel(check) + ": " + BlockResultText(check);
}

std::string RateText(double bytesPerSecond) {
    // Below 1 MB/s the rate is in whole kB/s: 820,400 bytes/s gives "820 kB/s".
    if (bytesPerSecond >= 1e6) return Fixed(bytesPerSecond / 1e6, 1) + " MB/s";
    return Fixed(bytesPerSecond / 1e3, 0) + " kB/s";
}

std::string ArticleText(const TArticleReport& report) {
    std::string text = report.Command;
    if (!report.Article.empty()) text.append(" ").append(report.Article);
    text.append(": ").append(SizeText(report.Bytes)).append(" in ");
    text.append(Fixed(report.Seconds, 2)).append(" s");
    // Under a millisecond is a single read: no rate worth the name.
    if (report.Seconds >= 0.001)
        text.append(" (").append(RateText(static_cast<double>(report.Bytes) / report.Seconds)).append(")");
    if (report.Decoded)
        text.append(", ")
            .append(BlockLabel(report.Check))
            .append(" decoded, ")
            .append(BlockResultText(report.Check));
    return text;
}

TActivityReporter::TActivityReporter(TGuiHandoff& handoff, TActivitySink* sink, int connection)
    : FHandoff(handoff), FSink(sink), FConnection(connection) {}

void TActivityReporter::Add(TActivityEvent event) {
    // Without a sink nothing is queued, so Waiting stays false and Update, Timeout and Post do
    // nothing.
    if (!FSink) return;
    event.Time = std::chrono::system_clock::now();
    event.Connection = FConnection;
    FEvents.push_back(std::move(event));
    // A full batch posts at once regardless of the interval, so the queue never grows past
    // kBatchLimit events.
    if (FEvents.size() >= kBatchLimit) Post(TClock::now());
}

namespace {

TActivityEvent EventOf(TActivityKind kind) {
    TActivityEvent event;
    event.Kind = kind;
    return event;
}

}  // namespace

void TActivityReporter::Opened() {
    Add(EventOf(TActivityKind::Opened));
    // Posted at once, so the log shows the connection opened without waiting for the interval.
    Post(TClock::now());
}

void TActivityReporter::Closed(const std::string& reason) {
    TActivityEvent event = EventOf(TActivityKind::Closed);
    event.Reason = reason;
    Add(std::move(event));
    Post(TClock::now());
}

void TActivityReporter::Block(const TBlockCheck& check) {
    TActivityEvent event = EventOf(TActivityKind::Block);
    event.Check = check;
    Add(std::move(event));
}

void TActivityReporter::Article(const TArticleReport& report) {
    TActivityEvent event = EventOf(TActivityKind::Article);
    event.Article = report;
    Add(std::move(event));
}

void TActivityReporter::Note(const std::string& text) {
    TActivityEvent event = EventOf(TActivityKind::Note);
    event.Reason = text;
    Add(std::move(event));
}

bool TActivityReporter::Waiting() const {
    // Byte counts alone count as waiting, so traffic with no events still reaches the log.
    return FSink && (!FEvents.empty() || FFromServer != 0 || FToNewsreader != 0);
}

void TActivityReporter::Update(TClock::time_point now) {
    // FLastPost starts at the clock's epoch, so the first Update with something waiting posts at
    // once.
    if (Waiting() && now - FLastPost >= kMinInterval) Post(now);
}

int TActivityReporter::Timeout(TClock::time_point now) const {
    if (!Waiting()) return -1;
    const auto due = FLastPost + kMinInterval;
    // Overdue: the next Update posts.
    if (due <= now) return 0;
    // Rounded up so a wait of this length never ends short of the due time; 40.2 ms left gives 41.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

void TActivityReporter::Post(TClock::time_point now) {
    if (!Waiting()) return;
    // The sink pointer, events and counters are captured by value while the members are reset in
    // the same step, so anything gathered after this call goes into the next post.
    FHandoff.Post([sink = FSink, events = std::exchange(FEvents, {}),
                   fromServer = std::exchange(FFromServer, 0),
                   toNewsreader = std::exchange(FToNewsreader, 0)] {
        // Within one batch the byte counts reach the sink before the events.
        if (fromServer != 0 || toNewsreader != 0) sink->ActivityBytes(fromServer, toNewsreader);
        for (const TActivityEvent& event : events) sink->ActivityEvent(event);
    });
    FLastPost = now;
}

}  // namespace varnel
