#include "conversation/stream_search.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/simd_level.h"

namespace varnel {

namespace {

// The first i in [from, size), from >= 1, where data[i - 1] is a and
// data[i] is b; size when there is none. A data block's lines are searched
// so for "\n." at every read: a pair of bytes sifts the candidates far
// faster than a general search would find the whole pattern.
std::size_t FindPairScalar(const char* data, std::size_t from, std::size_t size, char a, char b) {
    for (std::size_t i = from; i < size; ++i) {
        const void* found = std::memchr(data + i, b, size - i);
        if (!found) return size;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (data[i - 1] == a) return i;
    }
    return size;
}

#if defined(__x86_64__)
std::size_t FindPairSse2(const char* data, std::size_t from, std::size_t size, char a, char b) {
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    std::size_t i = from;
    for (; i + 16 <= size; i += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(before, wantA), _mm_cmpeq_epi8(here, wantB)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    return FindPairScalar(data, i, size, a, b);
}

__attribute__((target("avx2"))) std::size_t FindPairAvx2(const char* data, std::size_t from, std::size_t size,
                                                         char a, char b) {
    const __m256i wantA = _mm256_set1_epi8(a);
    const __m256i wantB = _mm256_set1_epi8(b);
    std::size_t i = from;
    for (; i + 32 <= size; i += 32) {
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 1));
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const int mask = _mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(before, wantA), _mm256_cmpeq_epi8(here, wantB)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    return FindPairSse2(data, i, size, a, b);
}

__attribute__((target("avx512f,avx512bw"))) std::size_t FindPairAvx512(const char* data, std::size_t from,
                                                                       std::size_t size, char a, char b) {
    const __m512i wantA = _mm512_set1_epi8(a);
    const __m512i wantB = _mm512_set1_epi8(b);
    std::size_t i = from;
    for (; i + 64 <= size; i += 64) {
        const __m512i before = _mm512_loadu_si512(data + i - 1);
        const __m512i here = _mm512_loadu_si512(data + i);
        const __mmask64 mask = _mm512_cmpeq_epi8_mask(before, wantA) & _mm512_cmpeq_epi8_mask(here, wantB);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    return FindPairAvx2(data, i, size, a, b);
}
#endif

std::size_t FindPair(const char* data, std::size_t from, std::size_t size, char a, char b) {
#if defined(__x86_64__)
    static const TSimdLevel kLevel = BestSimdLevel();
    if (kLevel >= TSimdLevel::Avx512) return FindPairAvx512(data, from, size, a, b);
    if (kLevel >= TSimdLevel::Avx2) return FindPairAvx2(data, from, size, a, b);
    return FindPairSse2(data, from, size, a, b);
#else
    return FindPairScalar(data, from, size, a, b);
#endif
}

// Where the pattern first starts wholly inside rest, or npos. Candidates are
// sifted by the pattern's second and third bytes.
std::size_t FindWhole(TByteView rest, TByteView pattern) {
    if (pattern.size() < 3) {
        const void* found = ::memmem(rest.data(), rest.size(), pattern.data(), pattern.size());
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - rest.data())
                     : TByteView::npos;
    }
    for (std::size_t third = 2; third < rest.size(); ++third) {
        third = FindPair(rest.data(), third, rest.size(), pattern[1], pattern[2]);
        if (third == rest.size()) break;
        const std::size_t start = third - 2;
        if (start + pattern.size() > rest.size()) break;  // may end in the next piece
        if (std::memcmp(rest.data() + start, pattern.data(), pattern.size()) == 0) return start;
    }
    return TByteView::npos;
}

}  // namespace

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
    const std::size_t found = FindWhole(rest, FPattern);
    if (found != TByteView::npos) return at + found + FPattern.size();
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
