#pragma once

// Header names, MIME words and file extensions compared as ASCII without
// case: protocol words, never locale text.

#include <cstddef>

#include "base/byte_string.h"

namespace varnel {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// a and b equal but for the case of ASCII letters.
constexpr bool SameAscii(TByteView a, TByteView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

constexpr bool StartsWithAscii(TByteView text, TByteView start) {
    return text.size() >= start.size() && SameAscii(text.substr(0, start.size()), start);
}

// Whether text holds word (lowercase) anywhere, in any case.
constexpr bool ContainsAscii(TByteView text, TByteView word) {
    if (word.empty()) return true;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (SameAscii(text.substr(i, word.size()), word)) return true;
    return false;
}

}  // namespace varnel
