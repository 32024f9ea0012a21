/*
 * Converts typed text to a 32-bit integer, giving nothing for any malformed or out-of-range input,
 * and builds the matching error message for that text.
 */
#include "integer_text.h"

namespace varnel {

std::optional<std::int32_t> TextToInt32(TByteView text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    unsigned base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    } else if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", gives nothing.
    if (at == text.size()) return std::nullopt;
    // Decimal may reach 2147483648 only when negative, where it becomes INT32_MIN; hex accepts any
    // 32-bit pattern. Checking after each digit keeps the 64-bit value far from overflow.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(value);
    // Two's-complement negation: "-2147483648" keeps 0x80000000, and "-$1" turns 1 into
    // 0xFFFFFFFF, which is -1.
    if (negative) bits = ~bits + 1;
    return static_cast<std::int32_t>(bits);
}

std::string NotAnIntegerMessage(TByteView text) {
    std::string message;
    message.reserve(text.size() + 32);
    message.append("'").append(text).append("' is not a valid integer value");
    return message;
}

}  // namespace varnel
