#pragma once

#include <array>
#include <cstdint>

#include "base/byte_string.h"

namespace varnel {

// What a command's replies look like, as far as the relay must know to tell
// where each reply ends.
enum class TCommandKind : std::uint8_t {
    Greeting,      // no command: the server's first line
    Known,         // a single-line reply, or a data block for MultiLineCode
    Article,       // ARTICLE, HEAD, BODY: a data block that is an article or a part of one
    Capabilities,  // a data block whose COMPRESS and STARTTLS lines the newsreader never sees
    Post,          // ContinueCode asks for the article, which ends at its "." line
    TakeThis,      // the article follows the command at once
    Sasl,          // ContinueCode asks for one line more
    Held,          // never reaches the server: Varnel answers it with a 502
    Unknown,       // an error reply is a single line; any other reply shape is unknown
};

struct TCommandShape {
    TCommandKind Kind = TCommandKind::Unknown;
    int MultiLineCode = 0;  // the code whose reply carries a data block ending in a "." line; 0: none
    int ContinueCode = 0;   // the code that asks the newsreader to go on sending; 0: none
    // The other codes below 400 the command is answered with, each a single
    // line; 0 fills. Any other such code is a reply the model cannot frame.
    std::array<std::int16_t, 3> LineCodes{};
};

// Whether a reply code below 400 is one the shape has.
bool ExpectsCode(const TCommandShape& shape, int code);

// The shape of the replies to a command line (with or without its line
// end), told by its verb and, for AUTHINFO, LIST and XFEATURE, its first
// argument; either case.
TCommandShape ShapeOfCommand(TByteView line);

// What the start of a command line says about whether the server may see it.
enum class THeldVerdict : std::uint8_t {
    Undecided,  // it may still turn out to be COMPRESS, STARTTLS or XFEATURE COMPRESS
    Held,
    Blank,   // no word at all: the whole line is blanks
    Passed,  // any other command
};

// Reads a line's start as servers read a command line: leading blanks
// skipped, words split by any blank (space, tab, CR and the like, and NUL,
// where a C server's string ends; a line that starts with NUL is no held
// command). whole: the line has ended, so a word at the end is complete.
THeldVerdict HeldVerdict(TByteView start, bool whole);

// "COMPRESS", "STARTTLS" or "XFEATURE COMPRESS GZIP": a held line's words
// in capitals, one space between them; for XFEATURE all of them.
void AppendHeldName(TByteView line, TByteString& out);

// ASCII letters compared without case.
bool SameWord(TByteView a, TByteView b);

// "ARTICLE", "HEAD" or "BODY" for the code of an article reply; empty otherwise.
TByteView ArticleCommandName(int code);

// The "<...>" of a status line such as "222 0 <id@host> body"; empty when
// it has none.
TByteView MessageIdIn(TByteView line);

// The commands a 430 "no such article" to may be asked of another server:
// by Message-ID only, as numbers belong to one server.
enum class TFillVerb : std::uint8_t { None, Article, Head, Body, Stat };
// The verb of a command line when its argument is a Message-ID.
TFillVerb FillVerbOf(TByteView line);
// The verb of a command line when its argument is an article number: a 423
// to it may be asked elsewhere by the Message-ID a listing gave that number.
TFillVerb FillVerbByNumberOf(TByteView line);
// "ARTICLE", "HEAD", "BODY", "STAT"; empty for None.
TByteView FillVerbName(TFillVerb verb);
// The code a found article is answered with: 220, 221, 222, 223.
int FillFoundCode(TFillVerb verb);

// Listings whose lines tell articles' subjects.
enum class TListing : std::uint8_t {
    None,
    Overview,  // OVER, XOVER
    Subjects,  // HDR or XHDR of the Subject field
};
TListing ListingOfCommand(TByteView line);

// The word of line at index (0: the first), words split at blanks as in
// commands; empty past the last.
TByteView NthWord(TByteView line, std::size_t index);

}  // namespace varnel
