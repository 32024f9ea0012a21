/*
 * Classifies NNTP command lines for the relay. A constant table maps each verb to the reply codes
 * it can receive, and AUTHINFO, XFEATURE and LIST EXTENSIONS are decided by their first argument.
 * HeldVerdict reads a line that may still be partial and waits only while a prefix could still
 * become COMPRESS, STARTTLS or XFEATURE COMPRESS. The remaining helpers pick out words,
 * Message-IDs and the article verbs whose missing replies may be asked of another server,
 * comparing ASCII letters without case.
 */
#include "conversation/command_shape.h"

#include <array>

namespace varnel {

namespace {

struct TCommandEntry {
    TByteView Verb;
    TCommandShape Shape;
};

using enum TCommandKind;

// Every command of RFC 3977, 4643 (AUTHINFO), 4644 (streaming), 6048 (LIST
// variants: all are 215), 8054 (COMPRESS) and the common ones of RFC 2980,
// each with the codes below 400 its replies have. A held command's codes are
// those of the command Varnel sends in its place.
constexpr std::array kCommands = {
    TCommandEntry{"ARTICLE", {Article, 220, 0, {}}},
    TCommandEntry{"HEAD", {Article, 221, 0, {}}},
    TCommandEntry{"BODY", {Article, 222, 0, {}}},
    TCommandEntry{"STAT", {Known, 0, 0, {223}}},
    TCommandEntry{"CAPABILITIES", {Capabilities, 101, 0, {}}},
    TCommandEntry{"HELP", {Known, 100, 0, {}}},
    TCommandEntry{"LIST", {Known, 215, 0, {}}},
    TCommandEntry{"LISTGROUP", {Known, 211, 0, {}}},
    TCommandEntry{"NEWNEWS", {Known, 230, 0, {}}},
    TCommandEntry{"NEWGROUPS", {Known, 231, 0, {}}},
    TCommandEntry{"OVER", {Known, 224, 0, {}}},
    TCommandEntry{"XOVER", {Known, 224, 0, {}}},
    TCommandEntry{"XROVER", {Known, 224, 0, {}}},
    TCommandEntry{"HDR", {Known, 225, 0, {}}},
    TCommandEntry{"XHDR", {Known, 221, 0, {}}},
    TCommandEntry{"XPAT", {Known, 221, 0, {}}},
    TCommandEntry{"XGTITLE", {Known, 282, 0, {}}},
    TCommandEntry{"GROUP", {Known, 0, 0, {211}}},
    TCommandEntry{"LAST", {Known, 0, 0, {223}}},
    TCommandEntry{"NEXT", {Known, 0, 0, {223}}},
    TCommandEntry{"DATE", {Known, 0, 0, {111}}},
    TCommandEntry{"MODE", {Known, 0, 0, {200, 201, 203}}},
    TCommandEntry{"QUIT", {Known, 0, 0, {205}}},
    TCommandEntry{"SLAVE", {Known, 0, 0, {202}}},
    TCommandEntry{"CHECK", {Known, 0, 0, {238}}},
    TCommandEntry{"POST", {Post, 0, 340, {240}}},
    TCommandEntry{"IHAVE", {Post, 0, 335, {235}}},
    TCommandEntry{"TAKETHIS", {TakeThis, 0, 0, {239}}},
    TCommandEntry{"COMPRESS", {Held, 0, 0, {111}}},
    TCommandEntry{"STARTTLS", {Held, 0, 0, {111}}},
};

// The shape for XFEATURE COMPRESS, the same as the table's COMPRESS and STARTTLS entries.
constexpr TCommandShape kHeld{Held, 0, 0, {111}};

constexpr TByteView kCompress = "COMPRESS";
constexpr TByteView kStartTls = "STARTTLS";
constexpr TByteView kXfeature = "XFEATURE";

// ASCII only: every byte outside a to z, including 8-bit bytes, compares as it is.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What ends a word for some server: RFC 3977's space and tab, what isspace()
// takes besides, and NUL, where a server's C string ends.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

void SkipBlanks(TByteView& text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Blanks before the first word. A NUL there ends a C server's line before
// any word, and is an odd verb to the others: no held command either way.
void SkipLeadingBlanks(TByteView& text) {
    while (!text.empty() && text.front() != '\0' && IsBlank(text.front())) text.remove_prefix(1);
}

// The first word of text (which starts with no blank); text keeps what
// follows it, its blank included.
TByteView TakeWord(TByteView& text) {
    // With no blank in text the whole of it is the word, and text is left empty.
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const TByteView word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

bool StartsName(TByteView word, TByteView name) {
    // A prefix test without case: "comp" starts COMPRESS, an empty word starts every name, and a
    // word longer than the name never does.
    return word.size() <= name.size() && SameWord(word, name.substr(0, word.size()));
}

}  // namespace

bool SameWord(TByteView a, TByteView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool ExpectsCode(const TCommandShape& shape, int code) {
    // A zero code never matches, so a shape without a MultiLineCode or ContinueCode does not
    // expect 0; zero fillers in LineCodes are skipped the same way.
    if (code == shape.MultiLineCode || code == shape.ContinueCode) return code != 0;
    for (const std::int16_t expected : shape.LineCodes)
        if (expected != 0 && expected == code) return true;
    return false;
}

TCommandShape ShapeOfCommand(TByteView line) {
    SkipLeadingBlanks(line);
    const TByteView verb = TakeWord(line);
    SkipBlanks(line);
    const TByteView argument = TakeWord(line);
    if (SameWord(verb, "AUTHINFO")) {
        // SASL's 383 continue code lets one more line come from the newsreader. An AUTHINFO
        // subcommand not listed gets the default Unknown shape.
        if (SameWord(argument, "SASL")) return {Sasl, 0, 383, {281, 283}};
        if (SameWord(argument, "USER")) return {Known, 0, 0, {281, 381}};
        if (SameWord(argument, "PASS")) return {Known, 0, 0, {281}};
        return {};
    }
    if (SameWord(verb, kXfeature))
        return SameWord(argument, kCompress) ? kHeld : TCommandShape{Known, 0, 0, {290}};
    // RFC 2980's list of extensions is a 202 block.
    if (SameWord(verb, "LIST") && SameWord(argument, "EXTENSIONS")) return {Known, 202, 0, {}};
    // Runs after the special cases, so LIST EXTENSIONS never gets the table's 215 shape; a verb
    // not in the table keeps Unknown.
    for (const TCommandEntry& entry : kCommands)
        if (SameWord(verb, entry.Verb)) return entry.Shape;
    return {};
}

THeldVerdict HeldVerdict(TByteView start, bool whole) {
    SkipLeadingBlanks(start);
    // Only blanks so far: a whole line is Blank, neither sent nor answered, while a partial one
    // may still gain a word.
    if (start.empty()) return whole ? THeldVerdict::Blank : THeldVerdict::Undecided;
    if (start.front() == '\0') return THeldVerdict::Passed;
    const TByteView verb = TakeWord(start);
    // The verb reaches the end of the bytes so far and the line has not ended, so it may still
    // grow. "STA" waits as a start of STARTTLS, while "STAT" passes at once because no held name
    // starts with it.
    if (start.empty() && !whole) {
        const bool may =
            StartsName(verb, kCompress) || StartsName(verb, kStartTls) || StartsName(verb, kXfeature);
        return may ? THeldVerdict::Undecided : THeldVerdict::Passed;
    }
    // From here the verb is complete: either the line has ended or a blank followed it.
    if (SameWord(verb, kCompress) || SameWord(verb, kStartTls)) return THeldVerdict::Held;
    if (!SameWord(verb, kXfeature)) return THeldVerdict::Passed;
    SkipBlanks(start);
    // XFEATURE alone on a whole line passes; on a partial line it waits for its argument.
    if (start.empty()) return whole ? THeldVerdict::Passed : THeldVerdict::Undecided;
    const TByteView argument = TakeWord(start);
    // The same rule for the argument: "XFEATURE COMP" still waits, and "XFEATURE COMPRESSX" passes
    // because it is longer than the name.
    if (start.empty() && !whole)
        return StartsName(argument, kCompress) ? THeldVerdict::Undecided : THeldVerdict::Passed;
    return SameWord(argument, kCompress) ? THeldVerdict::Held : THeldVerdict::Passed;
}

void AppendHeldName(TByteView line, TByteString& out) {
    SkipLeadingBlanks(line);
    const TByteView verb = TakeWord(line);
    for (const char c : verb) out.push_back(Upper(c));
    if (!SameWord(verb, kXfeature)) return;
    for (SkipBlanks(line); !line.empty(); SkipBlanks(line)) {
        out.push_back(' ');
        for (const char c : TakeWord(line)) out.push_back(Upper(c));
    }
}

TByteView ArticleCommandName(int code) {
    switch (code) {
        case 220:
            return "ARTICLE";
        case 221:
            return "HEAD";
        case 222:
            return "BODY";
        default:
            return {};
    }
}

TByteView MessageIdIn(TByteView line) {
    // Takes the first '<' and the first '>' after it, brackets included: "222 0 <a@b> body" gives
    // "<a@b>".
    const std::size_t open = line.find('<');
    if (open == TByteView::npos) return {};
    const std::size_t close = line.find('>', open);
    if (close == TByteView::npos) return {};
    return line.substr(open, close - open + 1);
}

TByteView NthWord(TByteView line, std::size_t index) {
    TByteView word;
    // Skips blanks and takes a word index + 1 times, so index 1 of "  HEAD  <x>" is "<x>"; past
    // the last word TakeWord gives empty.
    for (std::size_t i = 0; i <= index; ++i) {
        SkipBlanks(line);
        word = TakeWord(line);
    }
    return word;
}

TListing ListingOfCommand(TByteView line) {
    const TByteView verb = NthWord(line, 0);
    // Any arguments are accepted for OVER and XOVER; HDR and XHDR count only when their first
    // argument is Subject, in any case.
    if (SameWord(verb, "OVER") || SameWord(verb, "XOVER")) return TListing::Overview;
    if ((SameWord(verb, "HDR") || SameWord(verb, "XHDR")) && SameWord(NthWord(line, 1), "Subject"))
        return TListing::Subjects;
    return TListing::None;
}

namespace {

struct TFillEntry {
    TFillVerb Verb;
    const char* Name;
    int Code;
};
constexpr TFillEntry kFillEntries[] = {
    {TFillVerb::Article, "ARTICLE", 220},
    {TFillVerb::Head, "HEAD", 221},
    {TFillVerb::Body, "BODY", 222},
    {TFillVerb::Stat, "STAT", 223},
};

TFillVerb FillVerbNamed(TByteView verb) {
    for (const TFillEntry& entry : kFillEntries)
        if (SameWord(verb, entry.Name)) return entry.Verb;
    return TFillVerb::None;
}

}  // namespace

TFillVerb FillVerbOf(TByteView line) {
    const TByteView argument = NthWord(line, 1);
    // At least one byte must sit between the brackets: "<>" is refused, and "<a>" counts as a
    // Message-ID.
    if (argument.size() < 3 || argument.front() != '<' || argument.back() != '>') return TFillVerb::None;
    return FillVerbNamed(NthWord(line, 0));
}

TFillVerb FillVerbByNumberOf(TByteView line) {
    const TByteView argument = NthWord(line, 1);
    // Only 1 to 20 decimal digits count, so a range such as "1-3", a sign or a missing argument
    // gives None.
    if (argument.empty() || argument.size() > 20 ||
        argument.find_first_not_of("0123456789") != TByteView::npos)
        return TFillVerb::None;
    return FillVerbNamed(NthWord(line, 0));
}

// Searches the same table as FillVerbNamed; None is not in it, so it yields empty here and 0 in
// FillFoundCode.
TByteView FillVerbName(TFillVerb verb) {
    for (const TFillEntry& entry : kFillEntries)
        if (entry.Verb == verb) return entry.Name;
    return {};
}

int FillFoundCode(TFillVerb verb) {
    for (const TFillEntry& entry : kFillEntries)
        if (entry.Verb == verb) return entry.Code;
    return 0;
}

}  // namespace varnel
