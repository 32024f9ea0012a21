#include "transcode/mime_verdicts.h"

namespace varnel {

namespace {

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325u;

std::uint64_t Fnv(std::uint64_t hash, TByteView bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

// 0 stands for no key.
std::uint64_t NonZero(std::uint64_t hash) {
    return hash == 0 ? 1 : hash;
}

TByteView NextField(TByteView& rest, char separator) {
    const std::size_t end = rest.find(separator);
    const TByteView field = rest.substr(0, end);
    rest = end == TByteView::npos ? TByteView() : rest.substr(end + 1);
    return field;
}

TMimeVerdict ListingVerdict(TByteView subject) {
    TMimeVerdict verdict;
    verdict.Mime = SubjectSaysYEnc(subject);
    return verdict;
}

}  // namespace

TArticleKeys ArticleKeysOf(TByteView messageId, TByteView group, TByteView number) {
    TArticleKeys keys;
    if (!messageId.empty()) keys.ById = NonZero(Fnv(Fnv(kFnvStart, "id "), messageId));
    const bool numbered = !number.empty() && number.find_first_not_of('0') != TByteView::npos;
    if (numbered && !group.empty())
        keys.ByNumber = NonZero(Fnv(Fnv(Fnv(Fnv(kFnvStart, "number "), group), " "), number));
    return keys;
}

TMimeVerdicts::TMimeVerdicts() : FEntries(std::make_unique<std::array<TEntry, kEntries>>()) {}

void TMimeVerdicts::Remember(const TArticleKeys& keys, const TMimeVerdict& verdict, TVerdictSource source) {
    std::lock_guard lock(FLock);
    if (keys.ById != 0) Store(keys.ById, verdict, source);
    if (keys.ByNumber != 0) Store(keys.ByNumber, verdict, source);
}

std::optional<TMimeVerdict> TMimeVerdicts::Recall(const TArticleKeys& keys) const {
    std::lock_guard lock(FLock);
    for (const std::uint64_t key : {keys.ById, keys.ByNumber}) {
        if (key == 0) continue;
        if (const TEntry* entry = Find(key)) return entry->Verdict;
    }
    return std::nullopt;
}

void TMimeVerdicts::RememberOverviewLine(TByteView line, TByteView group) {
    const TByteView number = NextField(line, '\t');
    const TByteView subject = NextField(line, '\t');
    NextField(line, '\t');  // From
    NextField(line, '\t');  // Date
    const TByteView messageId = NextField(line, '\t');
    Remember(ArticleKeysOf(messageId, group, number), ListingVerdict(subject), TVerdictSource::Listing);
}

void TMimeVerdicts::RememberSubjectLine(TByteView line, TByteView group) {
    const TByteView number = NextField(line, ' ');
    Remember(ArticleKeysOf({}, group, number), ListingVerdict(line), TVerdictSource::Listing);
}

void TMimeVerdicts::Store(std::uint64_t key, const TMimeVerdict& verdict, TVerdictSource source) {
    const std::size_t set = static_cast<std::size_t>(key % (kEntries / kWays)) * kWays;
    TEntry* target = nullptr;
    for (std::size_t way = 0; way < kWays; ++way) {
        TEntry& entry = (*FEntries)[set + way];
        if (entry.Key == key) {
            if (entry.Source == TVerdictSource::Header && source == TVerdictSource::Listing) return;
            target = &entry;
            break;
        }
        if (!target || entry.Stamp < target->Stamp) target = &entry;
    }
    target->Key = key;
    target->Stamp = ++FClock;
    target->Verdict = verdict;
    target->Source = source;
}

const TMimeVerdicts::TEntry* TMimeVerdicts::Find(std::uint64_t key) const {
    const std::size_t set = static_cast<std::size_t>(key % (kEntries / kWays)) * kWays;
    for (std::size_t way = 0; way < kWays; ++way) {
        const TEntry& entry = (*FEntries)[set + way];
        if (entry.Key == key) return &entry;
    }
    return nullptr;
}

}  // namespace varnel
