#pragma once

// What Varnel decided (or can tell from a subject) about articles it has
// passed, so that a BODY reply follows the header the newsreader got from an
// earlier HEAD, or the overview it listed. A fixed table, shared by every
// connection of a relay service: the oldest entry of a set makes room.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/byte_string.h"
#include "base/keyed_table.h"
#include "transcode/mime_header.h"

namespace varnel {

// An article as replies name it: by Message-ID, and by number within the
// group selected. 0: not known that way.
struct TArticleKeys {
    std::uint64_t ById = 0;
    std::uint64_t ByNumber = 0;
};

// number as the status or listing line gives it; "0" and empty give no key.
TArticleKeys ArticleKeysOf(TByteView messageId, TByteView group, TByteView number);

// The fields of an OVER (or XOVER) line in the default order: number,
// subject, from, date, Message-ID, ...
struct TOverviewFields {
    TByteView Number;
    TByteView Subject;
    TByteView MessageId;
};
TOverviewFields OverviewFieldsOf(TByteView line);

enum class TVerdictSource : std::uint8_t {
    Listing,  // a subject in an overview or header listing: a guess
    Header,   // the header itself, as HEAD or ARTICLE gave it
};

class TMimeVerdicts {
public:
    static constexpr std::size_t kEntries = 4096;
    static constexpr std::size_t kWays = 4;

    TMimeVerdicts() = default;
    TMimeVerdicts(const TMimeVerdicts&) = delete;
    TMimeVerdicts& operator=(const TMimeVerdicts&) = delete;

    // Under both keys. A listing's guess never replaces a header's verdict.
    void Remember(const TArticleKeys& keys, const TMimeVerdict& verdict, TVerdictSource source);
    // By Message-ID first, then by number.
    std::optional<TMimeVerdict> Recall(const TArticleKeys& keys) const;

    // A line of an OVER (or XOVER) listing in the default order: number,
    // subject, from, date, Message-ID, ...; and of an HDR (or XHDR) Subject
    // listing: number, a blank, subject.
    void RememberOverviewLine(TByteView line, TByteView group);
    void RememberSubjectLine(TByteView line, TByteView group);

private:
    struct TEntry {
        TMimeVerdict Verdict;
        TVerdictSource Source = TVerdictSource::Listing;
    };

    void Store(std::uint64_t key, const TMimeVerdict& verdict, TVerdictSource source);

    mutable std::mutex FLock;
    TKeyedTable<TEntry, kEntries, kWays> FEntries;
};

}  // namespace varnel
