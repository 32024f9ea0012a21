#pragma once

// Replies and the news server that sends them, shared by the relay's
// throughput and memory benchmarks.

#include <cstddef>
#include <memory>
#include <string>

#include "loopback_peer.h"

namespace varnel::test {

// A yEnc article: header, =ybegin, 128-byte data lines, =yend, the final ".".
// The data lines are valid yEnc (no critical bytes, no leading '.').
std::string YencArticle(std::size_t fileBytes);

// An overview listing of plain text lines, ending in ".".
std::string TextListing(int lines);

// A news server that greets and sends `reply` to every connection each time
// it reads a line. The reply must outlive the server.
std::unique_ptr<TLoopbackNewsServer> ServerOf(const std::string& reply);
// The script such a server runs.
TLoopbackNewsServer::TScript ScriptOf(const std::string& reply);

}  // namespace varnel::test
