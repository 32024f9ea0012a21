#include "conversation/stream_search.h"

#include <cstring>

namespace varnel {

std::size_t TStreamSearch::Find(TByteView piece) {
    std::size_t at = 0;
    // A match the last piece began goes on here, byte by byte.
    while (FMatched > 0 && at < piece.size()) {
        if (piece[at] != FPattern[FMatched]) {
            FMatched = 0;
            break;
        }
        ++at;
        if (++FMatched == FPattern.size()) {
            FMatched = 0;
            return at;
        }
    }
    if (FMatched > 0) return npos;  // the piece ended within the match
    const TByteView rest = piece.substr(at);
    if (const void* found = ::memmem(rest.data(), rest.size(), FPattern.data(), FPattern.size()))
        return static_cast<std::size_t>(static_cast<const char*>(found) - piece.data()) + FPattern.size();
    // The longest end of the piece that begins the pattern.
    const std::size_t longest = std::min(rest.size(), FPattern.size() - 1);
    for (std::size_t length = longest; length > 0; --length) {
        if (std::memcmp(rest.data() + rest.size() - length, FPattern.data(), length) == 0) {
            FMatched = length;
            break;
        }
    }
    return npos;
}

}  // namespace varnel
