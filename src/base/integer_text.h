#pragma once

// Integer text as the yEnc keyword lines and the command line write it:
// leading spaces, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x" or "0x" (either case). Anything else is an error that names
// the offending text.

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "base/byte_string.h"

namespace varnel {

// Raised for text that is not an integer; the message is
// "'<text>' is not a valid integer value".
class TConvertError : public std::runtime_error {
public:
    explicit TConvertError(TByteView text);
};

// A hexadecimal digit's value (either case), or -1.
int HexDigitValue(char c);

// Signed 32-bit. Hexadecimal may use all 32 bits and then reads as negative.
std::int32_t StrToInt32(TByteView text);

// The yEnc numbers: decimal may use the whole signed 64-bit range, because
// files over 2 GiB are common; hexadecimal keeps the 32-bit rule above.
std::int64_t YEncStrToInt(TByteView text);
// The same, nothing for text that is not such a number.
std::optional<std::int64_t> TryYEncStrToInt(TByteView text);

}  // namespace varnel
