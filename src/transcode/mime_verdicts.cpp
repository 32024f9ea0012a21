/*
 * Turns an article's Message-ID, and its group plus number, into two 64-bit FNV-1a keys. It keeps
 * a verdict under each key in one mutex-guarded table. Overview and subject listing lines are
 * split into fields and judged by their subject alone. They are stored as Listing guesses, which
 * Store never lets overwrite a verdict that came from a Header.
 */
#include "transcode/mime_verdicts.h"

namespace varnel {

namespace {

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325u;

// Continues from hash, so calls chain over several pieces as if the pieces were joined.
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
    // The "id " and "number " prefixes keep equal text in the two key kinds from hashing alike.
    if (!messageId.empty()) keys.ById = NonZero(Fnv(Fnv(kFnvStart, "id "), messageId));
    // "007" counts as a number; "0", "000" and empty do not.
    const bool numbered = !number.empty() && number.find_first_not_of('0') != TByteView::npos;
    if (numbered && !group.empty())
        keys.ByNumber = NonZero(Fnv(Fnv(Fnv(Fnv(kFnvStart, "number "), group), " "), number));
    return keys;
}

void TMimeVerdicts::Remember(const TArticleKeys& keys, const TMimeVerdict& verdict, TVerdictSource source) {
    // Both keys are stored under one lock, so a Recall sees both entries or neither.
    std::lock_guard lock(FLock);
    if (keys.ById != 0) Store(keys.ById, verdict, source);
    if (keys.ByNumber != 0) Store(keys.ByNumber, verdict, source);
}

std::optional<TMimeVerdict> TMimeVerdicts::Recall(const TArticleKeys& keys) const {
    std::lock_guard lock(FLock);
    for (const std::uint64_t key : {keys.ById, keys.ByNumber})
        if (const TEntry* entry = FEntries.Find(key)) return entry->Verdict;
    return std::nullopt;
}

TOverviewFields OverviewFieldsOf(TByteView line) {
    TOverviewFields fields;
    fields.Number = NextField(line, '\t');
    fields.Subject = NextField(line, '\t');
    NextField(line, '\t');  // From
    NextField(line, '\t');  // Date
    fields.MessageId = NextField(line, '\t');
    return fields;
}

void TMimeVerdicts::RememberOverviewLine(TByteView line, TByteView group) {
    const TOverviewFields fields = OverviewFieldsOf(line);
    Remember(ArticleKeysOf(fields.MessageId, group, fields.Number), ListingVerdict(fields.Subject),
             TVerdictSource::Listing);
}

void TMimeVerdicts::RememberSubjectLine(TByteView line, TByteView group) {
    // For "123 Re: x", number is "123" and line is left as the subject "Re: x".
    const TByteView number = NextField(line, ' ');
    Remember(ArticleKeysOf({}, group, number), ListingVerdict(line), TVerdictSource::Listing);
}

void TMimeVerdicts::Store(std::uint64_t key, const TMimeVerdict& verdict, TVerdictSource source) {
    // A Listing guess is dropped only over a Header verdict; a Header verdict replaces anything.
    if (const TEntry* kept = FEntries.Find(key);
        kept && kept->Source == TVerdictSource::Header && source == TVerdictSource::Listing)
        return;
    FEntries.Place(key) = {verdict, source};
}

}  // namespace varnel
