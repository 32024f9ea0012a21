#pragma once

// base64 as a MIME part carries it: 57 bytes to a line of 76 characters and
// CR LF, the last line padded with '='. No line starts with '.', so nothing
// needs NNTP's dot-stuffing. Stateless; the reply transcoder calls it.

#include <cstddef>

#include "base/byte_string.h"
#include "base/simd_level.h"

namespace varnel {

inline constexpr std::size_t kBase64LineBytes = 57;
inline constexpr std::size_t kBase64LineChars = 76;

// Appends data as base64 lines to out, which keeps what it holds. Only the
// last line may be shorter than kBase64LineBytes of data; a caller that
// streams passes whole lines' worth until the end. level must not be above
// BestSimdLevel().
void Base64EncodeLines(TSimdLevel level, TByteView data, TByteString& out);

}  // namespace varnel
