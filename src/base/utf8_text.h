#pragma once

// Walking the bytes of a name from a post as UTF-8. Names come from posters
// and may be any bytes: UTF-8, another 8-bit charset, or garbage.

#include <cstddef>
#include <string_view>

namespace varnel {

struct TUtf8Step {
    std::size_t Length = 0;  // bytes this step covers, at least 1 for non-empty input
    bool Valid = false;      // they form one well-formed character
    // Not valid and cut short: a lead byte with the right continuation bytes
    // after it, until the bytes ran out or a byte broke the sequence off.
    bool Truncated = false;
    char32_t CodePoint = 0;  // when valid
};

// The first character of bytes, or the run to replace as one when the bytes
// there are not well-formed UTF-8 (a stray byte, an overlong form, a
// surrogate, beyond U+10FFFF, or a sequence cut short).
TUtf8Step NextUtf8(std::string_view bytes);

// Any character a terminal may act on: C0, DEL, C1.
constexpr bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace varnel
