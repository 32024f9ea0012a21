#pragma once

// The keyword lines that frame a yEnc file ("=ybegin", "=ypart", "=yend"):
// their tokenizer, the records that hold what they say, and the parses that
// fill the records. The reply transcoder owns one record of each kind per
// connection.

#include <cstdint>

#include "transcode/byte_string.h"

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

// Each takes the whole keyword line without its CR LF, resets its record and
// fills it. A bad number throws TConvertError; fields filled before it stay.
void ParseHeader(TByteView line, TYHeader& header);
void ParsePartHeader(TByteView line, TYPartHeader& partHeader);
void ParseTrailer(TByteView line, TYTrailer& trailer);

}  // namespace varnel
