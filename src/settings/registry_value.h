#pragma once

// A value as the store keeps it: its name, its registry type code and its raw
// bytes. The key object, the listing and the tests all speak in these.

#include <cstdint>
#include <string>

#include "base/byte_string.h"

namespace varnel {

// The registry's type codes, kept as numbers in the store so a listing can
// show values of any type, also ones this program never writes.
enum TRegistryType : std::int64_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct TRegistryValue {
    std::string Name;
    std::int64_t Type = REG_NONE;
    TByteString Data;

    bool operator==(const TRegistryValue&) const = default;
};

// REG_DWORD data: 4 bytes, least significant first.
TByteString DwordData(std::int32_t value);
// The number in up to 4 bytes of REG_DWORD data; missing high bytes are 0.
std::uint32_t DwordBits(const TByteString& data);
// REG_SZ data: the text and its terminating zero byte.
TByteString StringData(const TByteString& text);

}  // namespace varnel
