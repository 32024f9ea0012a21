#pragma once

// Replies and the news server that sends them, shared by the relay's
// throughput and memory benchmarks.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "loopback_peer.h"

namespace varnel::test {

// A yEnc article: header, =ybegin, 128-byte data lines, =yend, the final ".".
// The data lines are valid yEnc (no critical bytes, no leading '.').
std::string YencArticle(std::size_t fileBytes);

// An overview listing of plain text lines, ending in ".".
std::string TextListing(int lines);

// The article of the throughput cases: a yEnc file of gArticleMB MiB
// (default 200, the benchmarks' option --article_mb=N), made at first use.
extern std::size_t gArticleMB;
const std::string& Article();
// The listing of the throughput cases: 100,000 lines of an overview.
const std::string& Listing();
// The command that listing answers: the relay follows which reply answers
// which command, so a listing is fetched with the one its status belongs to.
inline constexpr std::string_view kListingCommand = "OVER 100000-199999\r\n";

// A news server that greets and sends `reply` to every connection each time
// it reads a line. The reply must outlive the server.
std::unique_ptr<TLoopbackNewsServer> ServerOf(const std::string& reply);
// The script such a server runs.
TLoopbackNewsServer::TScript ScriptOf(const std::string& reply);

}  // namespace varnel::test
