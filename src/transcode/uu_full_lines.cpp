#include "transcode/uu_full_lines.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnel {

#if defined(__x86_64__)

namespace {

// The bit split is base64's, which UU shares: each group of three bytes,
// spread over four byte lanes by a shuffle, gives its four 6-bit values by
// two multiplies. A value becomes value + 32, except zero, which UU writes as
// the backquote (0x60) rather than a space.
//
// A line of 45 bytes is fifteen groups. The vector steps cover groups 0-11
// and then 11-14 (or 0-7 and 7-14 for AVX2): the overlapping group is simply
// written twice, and no byte is read past the line, so that the last line of
// a buffer may end where the buffer ends.

// Byte indices in a 16-byte load for four groups starting at byte 0, and the
// same four groups when the load starts 4 bytes before them.
#define VARNEL_UU_SPREAD(k)                                                                            \
    1 + (k), 0 + (k), 2 + (k), 1 + (k), 4 + (k), 3 + (k), 5 + (k), 4 + (k), 7 + (k), 6 + (k), 8 + (k), \
        7 + (k), 10 + (k), 9 + (k), 11 + (k), 10 + (k)

constexpr char kLineLengthChar = 'M';  // 45 + 32

__attribute__((target("ssse3"))) inline __m128i EncodeGroups16(__m128i in, __m128i spread) {
    const __m128i bytes = _mm_shuffle_epi8(in, spread);
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    const __m128i zeros = _mm_and_si128(_mm_cmpeq_epi8(values, _mm_setzero_si128()), _mm_set1_epi8(64));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8(32)), zeros);
}

__attribute__((target("avx2"))) inline __m256i EncodeGroups32(__m256i in, __m256i spread) {
    const __m256i bytes = _mm256_shuffle_epi8(in, spread);
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x0fc0fc00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x003f03f0)),
                                           _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    const __m256i zeros =
        _mm256_and_si256(_mm256_cmpeq_epi8(values, _mm256_setzero_si256()), _mm256_set1_epi8(64));
    return _mm256_add_epi8(_mm256_add_epi8(values, _mm256_set1_epi8(32)), zeros);
}

inline __m128i Load16(const unsigned char* src) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}

inline char* EndLine(char* dst) {
    dst[0] = '\r';
    dst[1] = '\n';
    return dst + 2;
}

}  // namespace

__attribute__((target("ssse3"))) char* UUEncodeFullLinesSsse3(const unsigned char* src, std::size_t lines,
                                                              char* dst) {
    const __m128i spread = _mm_setr_epi8(VARNEL_UU_SPREAD(0));
    const __m128i spreadLate = _mm_setr_epi8(VARNEL_UU_SPREAD(4));
    for (; lines != 0; --lines, src += 45) {
        *dst = kLineLengthChar;
        auto* chars = reinterpret_cast<__m128i*>(dst + 1);
        _mm_storeu_si128(chars, EncodeGroups16(Load16(src), spread));
        _mm_storeu_si128(chars + 1, EncodeGroups16(Load16(src + 12), spread));
        _mm_storeu_si128(chars + 2, EncodeGroups16(Load16(src + 24), spread));
        // Groups 11-14, bytes 33-44, loaded from byte 29 so as to end at 44.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 1 + 44),
                         EncodeGroups16(Load16(src + 29), spreadLate));
        dst = EndLine(dst + 61);
    }
    return dst;
}

__attribute__((target("avx2"))) char* UUEncodeFullLinesAvx2(const unsigned char* src, std::size_t lines,
                                                            char* dst) {
    const __m256i spread = _mm256_setr_epi8(VARNEL_UU_SPREAD(0), VARNEL_UU_SPREAD(0));
    const __m256i spreadLate = _mm256_setr_epi8(VARNEL_UU_SPREAD(0), VARNEL_UU_SPREAD(4));
    for (; lines != 0; --lines, src += 45) {
        *dst = kLineLengthChar;
        // Groups 0-7 (bytes 0-23), then 7-14 (bytes 21-44; the upper half
        // loaded from byte 29 so as to end at 44).
        const __m256i early = _mm256_setr_m128i(Load16(src), Load16(src + 12));
        const __m256i late = _mm256_setr_m128i(Load16(src + 21), Load16(src + 29));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 1), EncodeGroups32(early, spread));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 1 + 28), EncodeGroups32(late, spreadLate));
        dst = EndLine(dst + 61);
    }
    return dst;
}

#undef VARNEL_UU_SPREAD

#endif

}  // namespace varnel
