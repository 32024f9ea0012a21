#pragma once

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
};

// The shape of the replies to a command line (without its CR LF), told by
// its verb and, for AUTHINFO and XFEATURE, its first argument; either case.
TCommandShape ShapeOfCommand(TByteView line);

// ASCII letters compared without case.
bool SameWord(TByteView a, TByteView b);

// "ARTICLE", "HEAD" or "BODY" for the code of an article reply; empty otherwise.
TByteView ArticleCommandName(int code);

}  // namespace varnel
