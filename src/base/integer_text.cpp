/*
 * Parses integer text through one shared parser. It skips leading spaces and takes a sign, then
 * either reads hexadecimal in 32 bits when a prefix is present, or reads decimal bounded by the
 * caller's maximum. StrToInt32 and YEncStrToInt throw TConvertError when the parser gives nothing;
 * TryYEncStrToInt returns the empty optional instead.
 */
#include "base/integer_text.h"

#include <limits>

namespace varnel {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// decimalMax bounds the magnitude of a positive decimal value; a negative one
// may reach decimalMax + 1. Hexadecimal is always 32 bits wide.
std::optional<std::int64_t> ParseInteger(TByteView text, std::uint64_t decimalMax) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    TByteView rest = text.substr(i);
    if (rest.empty()) return std::nullopt;

    std::size_t prefix = 0;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    if (prefix > 0) {
        TByteView digits = rest.substr(prefix);
        if (digits.empty()) return std::nullopt;
        std::uint32_t value = 0;
        for (char c : digits) {
            const int d = HexDigitValue(c);
            // A digit is refused once the top nibble is in use, so the value never passes 32 bits:
            // "$123456789" fails at its ninth digit, when value is already 0x12345678.
            if (d < 0 || value > 0x0FFFFFFFu) return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // The sign negates in unsigned 32-bit arithmetic, and the cast reads a set top bit as
        // negative, so "$FFFFFFFF" and "-$1" both give -1.
        if (negative) value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    const std::uint64_t limit = negative ? decimalMax + 1 : decimalMax;
    std::uint64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying so value * 10 + d never passes limit. With limit 2147483647
        // and value 214748364, digit 8 fails since (2147483647 - 8) / 10 is 214748363, and digit 7
        // passes. When negative, the limit is 2147483648, so digit 8 passes and gives -2147483648.
        if (value > (limit - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    // Unsigned negation keeps the most negative value free of overflow.
    return negative ? static_cast<std::int64_t>(0u - value) : static_cast<std::int64_t>(value);
}

TByteString ConvertMessage(TByteView text) {
    TByteString message = "'";
    message.append(text);
    message.append("' is not a valid integer value");
    return message;
}

}  // namespace

TConvertError::TConvertError(TByteView text) : std::runtime_error(ConvertMessage(text)) {}

std::int32_t StrToInt32(TByteView text) {
    const auto value = ParseInteger(text, std::numeric_limits<std::int32_t>::max());
    if (!value) throw TConvertError(text);
    return static_cast<std::int32_t>(*value);
}

std::int64_t YEncStrToInt(TByteView text) {
    const auto value = TryYEncStrToInt(text);
    if (!value) throw TConvertError(text);
    return *value;
}

std::optional<std::int64_t> TryYEncStrToInt(TByteView text) {
    return ParseInteger(text, std::numeric_limits<std::int64_t>::max());
}

}  // namespace varnel
