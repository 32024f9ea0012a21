#pragma once

#include <chrono>
#include <cstddef>

namespace varnel {

// One read from the news server: a download costs a read per 32 KiB
// instead of one per segment. On loopback 16, 32, 64 and 128 KiB reads relay
// alike (the kernel's copies dominate), while each KiB here is paid ten
// times over at ten connections (see bench/relay).
inline constexpr std::size_t kServerReadSize = 32 * 1024;
// One read from the newsreader: commands are short, but a posting or a
// burst of pipelined commands comes in a few reads instead of hundreds.
inline constexpr std::size_t kNewsreaderReadSize = 16 * 1024;
// The room in which the relay gathers text for the newsreader: it sends
// when the next read's text might not fit, and at once when the server has
// nothing more to read right now, so a download costs a send per two or
// three reads and a pause of the server holds nothing back.
inline constexpr std::size_t kReplyBatchLimit = 96 * 1024;

// Socket figures shared by both halves of a connection.
inline constexpr std::chrono::milliseconds kReadCompletionTimeout{45000};
inline constexpr int ConnectionLimit = 10;
inline constexpr int kListenBacklog = 5;

// Ports below 1024 need administrator rights on Linux; this one is the local
// port a normal user starts with and the one a refused listen suggests.
inline constexpr int kUnprivilegedNewsPort = 1119;
inline constexpr int kFirstUnprivilegedPort = 1024;

// The connection thread stops reading from the newsreader while this much
// waits for the server, so TCP holds a fast sender back.
inline constexpr std::size_t kRequestBufferLimit = 1024 * 1024;

}  // namespace varnel
