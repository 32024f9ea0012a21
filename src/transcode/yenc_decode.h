#pragma once

#include <cstddef>

#include "base/simd_level.h"

namespace varnel {

// Decodes one yEnc data line, [src, end), into dst and returns the number of
// bytes written (at most end - src; dst needs no more room than that). Every
// byte decodes: an escape takes the next byte less 106, a '=' that ends the
// line escapes a zero, any other byte is itself less 42. Nothing is rejected.
std::size_t YEncDecode(const unsigned char* src, const unsigned char* end, unsigned char* dst);

// The same with the vector instructions of level at most; level must not be
// above BestSimdLevel().
std::size_t YEncDecode(TSimdLevel level, const unsigned char* src, const unsigned char* end,
                       unsigned char* dst);

}  // namespace varnel
