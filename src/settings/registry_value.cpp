/*
 * Builds the byte layouts that REG_DWORD and REG_SZ values are stored in, and reads a DWORD back.
 */
#include "settings/registry_value.h"

namespace varnel {

TByteString DwordData(std::int32_t value) {
    // The unsigned cast keeps negative numbers intact: -1 becomes four 0xff bytes.
    const auto bits = static_cast<std::uint32_t>(value);
    TByteString data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
    return data;
}

std::uint32_t DwordBits(const TByteString& data) {
    // Bytes past the fourth are ignored; data {0x01, 0x02} reads as 0x0201.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return bits;
}

TByteString StringData(const TByteString& text) {
    TByteString data = text;
    data.push_back('\0');
    return data;
}

}  // namespace varnel
