#pragma once

// UUencode as the newsreader gets it: lines of at most 45 bytes, zero written
// as a backquote, mode 644, and the one line shape that starts with '.' (14
// bytes) dot-stuffed for NNTP. Stateless; the reply transcoder calls it.

#include <cstddef>

#include "base/byte_string.h"
#include "base/simd_level.h"

namespace varnel {

inline constexpr std::size_t kUULineBytes = 45;

// 0 gives the backquote, any other value (v AND 63) + 32.
constexpr char UUChar(int value) {
    return value == 0 ? '`' : static_cast<char>((value & 63) + 32);
}

// Appends the four characters of one group of three bytes.
void UUEncodeTriple(unsigned char b0, unsigned char b1, unsigned char b2, TByteString& out);

// Appends data as UU lines to out, which keeps what it holds. A begin line
// comes first only when name is not empty; closing adds the backquote line
// and "end".
void UUEncodeBlock(TByteView data, TByteString& out, TByteView name, bool closing);

// The same with the vector instructions of level at most; level must not be
// above BestSimdLevel().
void UUEncodeBlock(TSimdLevel level, TByteView data, TByteString& out, TByteView name, bool closing);

}  // namespace varnel
