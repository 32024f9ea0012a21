/*
 * Stores each listed Message-ID under a key built from its group and article number, and reads it
 * back by the same key, both under FLock.
 */
#include "relay/overview_index.h"

#include <algorithm>

#include "transcode/mime_verdicts.h"

namespace varnel {

void TOverviewIndex::RememberOverviewLine(TByteView line, TByteView group) {
    const TOverviewFields fields = OverviewFieldsOf(line);
    const TByteView id = fields.MessageId;
    // Only an angle-bracketed field of 3 to kIdKeep (250) bytes is kept, so its size always fits
    // the uint8_t Length.
    if (id.size() < 3 || id.size() > kIdKeep || id.front() != '<' || id.back() != '>') return;
    const std::uint64_t key = ArticleKeysOf({}, group, fields.Number).ByNumber;
    if (key == 0) return;
    std::lock_guard lock(FLock);
    TEntry& entry = FEntries.Place(key);
    entry.Length = static_cast<std::uint8_t>(id.size());
    std::ranges::copy(id, entry.Id.begin());
}

bool TOverviewIndex::Recall(TByteView group, TByteView number, TByteString& out) const {
    out.clear();
    const std::uint64_t key = ArticleKeysOf({}, group, number).ByNumber;
    std::lock_guard lock(FLock);
    const TEntry* entry = FEntries.Find(key);
    if (!entry) return false;
    // Only the first Length bytes of the fixed array are copied out.
    out.assign(entry->Id.data(), entry->Length);
    return true;
}

}  // namespace varnel
