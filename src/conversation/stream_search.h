#pragma once

#include <cstddef>

#include "base/byte_string.h"

namespace varnel {

// Finds a short byte pattern in a stream that comes in pieces cut anywhere,
// keeping only how much of the pattern the last piece ended with. Holds no
// bytes, so a search costs no memory whatever the stream.
//
// The patterns it is for ("\r\n", "\r\n.\r\n", "\r\n\r\n") begin with the
// only byte that can restart a match inside them, so a mismatch never has
// to look back into bytes already passed.
class TStreamSearch {
public:
    static constexpr std::size_t npos = TByteView::npos;

    explicit TStreamSearch(TByteView pattern) : FPattern(pattern) {}

    // Starts again as though the stream so far ended with the pattern's
    // first matched bytes: 2 for "\r\n" at the start of a line.
    void Reset(std::size_t matched = 0) { FMatched = matched; }
    std::size_t Matched() const { return FMatched; }

    // The offset in piece just past the pattern's end, or npos when the
    // pattern does not end in piece. After a find, the search starts over
    // (matched 0).
    std::size_t Find(TByteView piece);

private:
    TByteView FPattern;
    std::size_t FMatched = 0;
};

}  // namespace varnel
