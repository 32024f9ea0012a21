#pragma once

// CRC-32 (the zlib/yEnc one) of long runs by carry-less multiplication on
// 512-bit registers: a decoded part is checked at many times the speed of a
// table or 128-bit kernel, so the check costs little beside the decode.

#include <cstddef>
#include <cstdint>

namespace varnel {

// The processor has the instructions (AVX-512 and VPCLMULQDQ). Cheap after
// the first call.
bool Crc32FoldAvailable();

// As Crc32Update (block_check.h); only where Crc32FoldAvailable().
std::uint32_t Crc32UpdateFolded(std::uint32_t crc, const void* bytes, std::size_t count);

}  // namespace varnel
