#pragma once

// The Message-IDs of articles by their number in a group, as the OVER and
// XOVER listings that passed gave them: a 423 to ARTICLE 1234 can then be
// asked of a fill server by Message-ID, never by a number that belongs to
// another server. Shared by every connection of a relay service; a fixed
// table (kEntries Message-IDs of at most kIdKeep bytes), the entry written
// longest ago in a set making room. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/byte_string.h"
#include "base/keyed_table.h"

namespace varnel {

class TOverviewIndex {
public:
    static constexpr std::size_t kEntries = 8192;
    static constexpr std::size_t kWays = 4;
    // The longest Message-ID there is; a longer field is no Message-ID.
    static constexpr std::size_t kIdKeep = 250;

    TOverviewIndex() = default;
    TOverviewIndex(const TOverviewIndex&) = delete;
    TOverviewIndex& operator=(const TOverviewIndex&) = delete;

    // An OVER or XOVER line of group, without its line end.
    void RememberOverviewLine(TByteView line, TByteView group);
    // The Message-ID of number in group, written into out; false, and out
    // empty, when no listing gave it.
    bool Recall(TByteView group, TByteView number, TByteString& out) const;

private:
    struct TEntry {
        std::uint8_t Length = 0;
        std::array<char, kIdKeep> Id{};
    };

    mutable std::mutex FLock;
    TKeyedTable<TEntry, kEntries, kWays> FEntries;
};

}  // namespace varnel
