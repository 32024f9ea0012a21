#pragma once

// The keyword lines that frame a yEnc file ("=ybegin", "=ypart", "=yend"):
// their tokenizer, the records that hold what they say, and the parses that
// fill the records. The reply transcoder owns one record of each kind per
// connection.

#include <cstdint>

#include "base/byte_string.h"

namespace varnel {

// Numbers are 64-bit: posts of files over 2 GiB carry their size in every part.
struct TYHeader {
    std::int64_t Line = -1;
    std::int64_t Size = -1;
    TByteString Name;
    std::int64_t Part = -1;
    std::int64_t Total = -1;

    void Reset();
};

struct TYPartHeader {
    std::int64_t PartBegin = -1;
    std::int64_t PartEnd = -1;

    void Reset();
};

// Filled, never checked against the decoded data.
struct TYTrailer {
    std::int64_t Size = -1;
    std::int64_t Part = -1;
    TByteString Crc32;
    TByteString PCrc32;

    void Reset();
};

// Takes the next "key=value" token off rest. False when the next token holds
// no '=' (key and value are then untouched): that ends a keyword line.
bool ParseKeyword(TByteView& rest, TByteView& key, TByteView& value);

// Whether a line opens a yEnc block: "=ybegin", a space or a tab, and at
// least one of the keywords every encoder writes ("line=", "size=", "part=",
// "total=", "name=") at the start of a word. Text that merely starts with
// "=ybegin" ("=ybeginning of a thread") stays text.
bool IsBeginLine(TByteView line);

// Each takes the whole keyword line without its CR LF, resets its record and
// fills it. A number that cannot be read leaves its field as if the keyword
// were absent, and the rest of the line is read as usual. Returns the first
// such keyword as written ("size=5x"), empty when every number was read.
TByteView ParseHeader(TByteView line, TYHeader& header);
TByteView ParsePartHeader(TByteView line, TYPartHeader& partHeader);
TByteView ParseTrailer(TByteView line, TYTrailer& trailer);

}  // namespace varnel
