#pragma once

#include <chrono>
#include <cstddef>

namespace varnel {

// Socket figures shared by both halves of a connection.
inline constexpr std::size_t kReadSize = 4096;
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
