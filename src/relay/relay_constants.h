#pragma once

#include <chrono>
#include <cstddef>

namespace varnel {

// Socket figures shared by both halves of a connection.
inline constexpr std::size_t kReadSize = 4096;
inline constexpr std::chrono::milliseconds kReadCompletionTimeout{45000};
inline constexpr int ConnectionLimit = 10;
inline constexpr int kListenBacklog = 5;

// The connection thread stops reading from the newsreader while this much
// waits for the server, so TCP holds a fast sender back.
inline constexpr std::size_t kRequestBufferLimit = 1024 * 1024;

}  // namespace varnel
