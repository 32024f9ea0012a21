#pragma once

#include <string>

#include "relay/connection_event.h"

namespace varnel {

// The events that are a line of the connection's log: opened, closed, an
// article, a note, and a block its article's line does not tell.
bool HasLogLine(const TConnectionEvent& event);

// "Connection 2: holiday.part03.rar (3/12): CRC ok", "Connection 2 opened",
// "Connection 2 closed" or "Connection 2 closed: <reason>", "Connection 2:
// BODY <id>: ..." (ArticleText) or "Connection 2: <note>".
std::string ActivityText(const TConnectionEvent& event);

// "holiday.part03.rar (3/12): CRC ok".
std::string BlockCheckText(const TBlockCheck& check);

// "BODY <part1of3.abc@poster>: 2.10 MB in 0.41 s (5.1 MB/s), photo.jpg (1/3)
// decoded, CRC ok"; without a block, up to the rate; without time to
// measure, without the rate.
std::string ArticleText(const TArticleReport& report);

// A block's display name as the rows and the log's lines write its part:
// "m89.bin(1/2)" becomes "m89.bin (1/2)"; any other name stays as it is.
std::string SpacedPartName(const std::string& displayName);

// "5.1 MB/s", "820 kB/s": a rate in the units of the log's counters.
std::string RateText(double bytesPerSecond);

// What a State event says for a row: "connecting to HOST…", "idle", a rate.
std::string ActivityStateText(const TStateEvent& state);

}  // namespace varnel
