/*
 * The storage behind TDecodeBuffer: one heap array that Reserve and Commit fill at its end,
 * DropFront empties from the front, and Grow and ShrinkAbove replace.
 */
#include "transcode/decode_buffer.h"

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// Room for typical yEnc lines (128 to 256 bytes, some posters use up to 997)
// plus the bytes held back.
constexpr std::size_t kInitialCapacity = 1024;

}  // namespace

TDecodeBuffer::TDecodeBuffer()
    : FBytes(std::make_unique_for_overwrite<unsigned char[]>(kInitialCapacity)),
      FCapacity(kInitialCapacity) {}

unsigned char* TDecodeBuffer::Grow(std::size_t count) {
    // At least doubling keeps the copies few as lines grow: capacity 1024 with 30 held asking for
    // 2000 gives 2048.
    const std::size_t capacity = std::max(FSize + count, 2 * FCapacity);
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    std::memcpy(bytes.get(), FBytes.get(), FSize);
    FBytes = std::move(bytes);
    FCapacity = capacity;
    return FBytes.get() + FSize;
}

void TDecodeBuffer::ShrinkAbove(std::size_t limit) {
    // Storage holding more than the first size is kept, so no held byte is lost.
    if (FCapacity <= limit || FSize > kInitialCapacity) return;
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(kInitialCapacity);
    std::memcpy(bytes.get(), FBytes.get(), FSize);
    FBytes = std::move(bytes);
    FCapacity = kInitialCapacity;
}

void TDecodeBuffer::DropFront(std::size_t count) {
    // memmove since the ranges overlap; count must not exceed FSize.
    std::memmove(FBytes.get(), FBytes.get() + count, FSize - count);
    FSize -= count;
}

}  // namespace varnel
