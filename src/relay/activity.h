#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "transcode/block_check.h"

namespace varnel {

// What happened on one connection, for the activity log.
enum class TActivityKind { Opened, Closed, Block };

struct TActivityEvent {
    TActivityKind Kind = TActivityKind::Opened;
    std::chrono::system_clock::time_point Time{};
    int Connection = 0;  // numbered from 1 in the order the listener accepted them
    // Closed: why the connection failed; empty when it simply ended.
    std::string Reason;
    TBlockCheck Check;  // Block: the finished block's verdict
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
// "Connection 2 closed" or "Connection 2 closed: <reason>".
std::string ActivityText(const TActivityEvent& event);

}  // namespace varnel
