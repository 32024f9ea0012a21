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
// variants: all are 215), 8054 (COMPRESS) and the common ones of RFC 2980.
// A code not listed for a command is a single-line reply.
constexpr std::array kCommands = {
    TCommandEntry{"ARTICLE", {Article, 220, 0}},
    TCommandEntry{"HEAD", {Article, 221, 0}},
    TCommandEntry{"BODY", {Article, 222, 0}},
    TCommandEntry{"STAT", {Known, 0, 0}},
    TCommandEntry{"CAPABILITIES", {Capabilities, 101, 0}},
    TCommandEntry{"HELP", {Known, 100, 0}},
    TCommandEntry{"LIST", {Known, 215, 0}},
    TCommandEntry{"LISTGROUP", {Known, 211, 0}},
    TCommandEntry{"NEWNEWS", {Known, 230, 0}},
    TCommandEntry{"NEWGROUPS", {Known, 231, 0}},
    TCommandEntry{"OVER", {Known, 224, 0}},
    TCommandEntry{"XOVER", {Known, 224, 0}},
    TCommandEntry{"XROVER", {Known, 224, 0}},
    TCommandEntry{"HDR", {Known, 225, 0}},
    TCommandEntry{"XHDR", {Known, 221, 0}},
    TCommandEntry{"XPAT", {Known, 221, 0}},
    TCommandEntry{"XGTITLE", {Known, 282, 0}},
    TCommandEntry{"GROUP", {Known, 0, 0}},
    TCommandEntry{"LAST", {Known, 0, 0}},
    TCommandEntry{"NEXT", {Known, 0, 0}},
    TCommandEntry{"DATE", {Known, 0, 0}},
    TCommandEntry{"MODE", {Known, 0, 0}},
    TCommandEntry{"QUIT", {Known, 0, 0}},
    TCommandEntry{"SLAVE", {Known, 0, 0}},
    TCommandEntry{"CHECK", {Known, 0, 0}},
    TCommandEntry{"POST", {Post, 0, 340}},
    TCommandEntry{"IHAVE", {Post, 0, 335}},
    TCommandEntry{"TAKETHIS", {TakeThis, 0, 0}},
    TCommandEntry{"COMPRESS", {Held, 0, 0}},
    TCommandEntry{"STARTTLS", {Held, 0, 0}},
};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first word of text and what follows the blanks after it.
TByteView TakeWord(TByteView& text) {
    const std::size_t end = text.find(' ');
    const TByteView word = text.substr(0, end);
    text.remove_prefix(end == TByteView::npos ? text.size() : end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return word;
}

}  // namespace

bool SameWord(TByteView a, TByteView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

TCommandShape ShapeOfCommand(TByteView line) {
    const TByteView verb = TakeWord(line);
    const TByteView argument = TakeWord(line);
    if (SameWord(verb, "AUTHINFO")) {
        if (SameWord(argument, "SASL")) return {Sasl, 0, 383};
        if (SameWord(argument, "USER") || SameWord(argument, "PASS")) return {Known, 0, 0};
        return {};
    }
    if (SameWord(verb, "XFEATURE")) return {SameWord(argument, "COMPRESS") ? Held : Known, 0, 0};
    for (const TCommandEntry& entry : kCommands)
        if (SameWord(verb, entry.Verb)) return entry.Shape;
    return {};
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

}  // namespace varnel
