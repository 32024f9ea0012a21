/*
 * Decodes one UTF-8 character at a time. The lead byte gives the length and the allowed range of
 * the second byte. A malformed run reports how many bytes it covers, so the caller replaces those
 * bytes as one.
 */
#include "base/utf8_text.h"

namespace varnel {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

TUtf8Step NextUtf8(std::string_view bytes) {
    TUtf8Step step;
    if (bytes.empty()) return step;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    step.Length = 1;
    if (lead < 0x80) {
        step.Valid = true;
        step.CodePoint = lead;
        return step;
    }
    std::size_t length = 0;
    char32_t code = 0;
    // The second byte's range rules out overlong forms, surrogates and
    // values past U+10FFFF (the table of well-formed sequences).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are never leads, since they could only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return step;  // a stray continuation byte or a byte that never leads
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            step.Truncated = true;
            return step;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Only the second byte has a narrowed range. After E0 it must be A0 to BF, so the overlong
        // E0 80 80 stops at the second byte with Length 1 and Truncated set.
        const bool fits = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
        if (!fits) {
            step.Truncated = true;
            return step;
        }
        code = (code << 6) | (byte & 0x3Fu);
        step.Length = i + 1;
    }
    step.Valid = true;
    step.CodePoint = code;
    return step;
}

}  // namespace varnel
