#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "transcode/block_check.h"

namespace varnel {

// What happened on one connection, for the activity log.
enum class TActivityKind { Opened, Closed, Block, Article, Note };

// What one article reply cost, for its line in the log and the console.
struct TArticleReport {
    std::string Command;     // "ARTICLE", "HEAD" or "BODY"
    std::string Article;     // "<part1of3.abc@poster>", "1234" or empty
    std::int64_t Bytes = 0;  // as the server sent it
    double Seconds = 0;      // from its status line to its "." line
    bool Decoded = false;    // a yEnc block in it ended: Check is its verdict
    TBlockCheck Check;
};

struct TActivityEvent {
    TActivityKind Kind = TActivityKind::Opened;
    std::chrono::system_clock::time_point Time{};
    int Connection = 0;  // numbered from 1 in the order the listener accepted them
    // Closed: why the connection failed; empty when it simply ended.
    // Note: the line itself.
    std::string Reason;
    TBlockCheck Check;  // Block: the finished block's verdict
    TArticleReport Article;
};

// Where relays report to (the window's activity log). Calls come on the GUI
// thread through the hand-off, posted: a relay never waits for the log.
class TActivitySink {
public:
    virtual ~TActivitySink() = default;
    virtual void ActivityEvent(const TActivityEvent& event) = 0;
    // Bytes moved since the last call.
    virtual void ActivityBytes(std::int64_t fromServer, std::int64_t toNewsreader) = 0;
};

// "Connection 2: holiday.part03.rar (3/12): CRC ok", "Connection 2 opened",
// "Connection 2 closed" or "Connection 2 closed: <reason>", "Connection 2:
// BODY <id>: ..." (ArticleText) or "Connection 2: <note>".
std::string ActivityText(const TActivityEvent& event);

// "holiday.part03.rar (3/12): CRC ok".
std::string BlockCheckText(const TBlockCheck& check);

// "BODY <part1of3.abc@poster>: 2.10 MB in 0.41 s (5.1 MB/s), photo.jpg (1/3)
// decoded, CRC ok"; without a block, up to the rate; without time to
// measure, without the rate.
std::string ArticleText(const TArticleReport& report);

// "5.1 MB/s", "820 kB/s": a rate in the units of the log's counters.
std::string RateText(double bytesPerSecond);

}  // namespace varnel
