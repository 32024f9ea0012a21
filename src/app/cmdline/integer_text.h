#pragma once

#include <cstdint>
#include <optional>

#include "byte_string.h"

namespace varnel {

// Text to a 32-bit integer as users type it: leading blanks, an optional
// sign, then decimal digits or hexadecimal ones after "$" or "0x". Hex
// covers the full 32 bits and wraps ("$FFFFFFFF" is -1). Anything else,
// trailing characters and empty text included, gives nothing.
std::optional<std::int32_t> TextToInt32(TByteView text);

// "'%s' is not a valid integer value"
std::string NotAnIntegerMessage(TByteView text);

}  // namespace varnel
