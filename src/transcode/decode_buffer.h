#pragma once

#include <cstddef>
#include <memory>

#include "base/byte_string.h"

namespace varnel {

// Decoded bytes on their way to the UU encoder; the reply transcoder owns
// one. Between lines it holds fewer than 45 bytes, and a line adds at most
// its own length, so its storage is sized once for ordinary lines and grows
// only for a line longer than any before, until the transcoder gives the room
// back. Unlike a std::string it does not zero-fill the room a line is decoded
// into.
class TDecodeBuffer {
public:
    TDecodeBuffer();
    TDecodeBuffer(const TDecodeBuffer&) = delete;
    TDecodeBuffer& operator=(const TDecodeBuffer&) = delete;

    // Room for up to count more bytes after those held; Commit says how many
    // were written there.
    unsigned char* Reserve(std::size_t count) {
        // Inline: a data line asks for room every 130 bytes or so.
        return count <= FCapacity - FSize ? FBytes.get() + FSize : Grow(count);
    }
    void Commit(std::size_t count) { FSize += count; }

    std::size_t Size() const { return FSize; }
    TByteView View() const { return {reinterpret_cast<const char*>(FBytes.get()), FSize}; }

    // Drops the first count bytes; the rest move to the front.
    void DropFront(std::size_t count);
    void Clear() { FSize = 0; }

    std::size_t Capacity() const { return FCapacity; }
    // Back to the first size, bytes held kept, when the storage has grown
    // past limit and the bytes held fit in the first size.
    void ShrinkAbove(std::size_t limit);

private:
    unsigned char* Grow(std::size_t count);

    std::unique_ptr<unsigned char[]> FBytes;
    std::size_t FCapacity;
    std::size_t FSize = 0;
};

}  // namespace varnel
