#include "transcode/uu_full_lines.h"

#include "transcode/six_bit_groups.h"

namespace varnel {

#if defined(__x86_64__)

namespace {

// The bit split is base64's, which UU shares (six_bit_groups.h). A value
// becomes value + 32, except zero, which UU writes as the backquote (0x60)
// rather than a space.
//
// A line of 45 bytes is fifteen groups. The vector steps cover groups 0-11
// and then 11-14 (or 0-7 and 7-14 for AVX2): the overlapping group is simply
// written twice, and no byte is read past the line, so that the last line of
// a buffer may end where the buffer ends.

constexpr char kLineLengthChar = 'M';  // 45 + 32

__attribute__((target("ssse3"))) inline __m128i EncodeGroups16(__m128i in, __m128i spread) {
    const __m128i values = SixBitValues16(in, spread);
    const __m128i zeros = _mm_and_si128(_mm_cmpeq_epi8(values, _mm_setzero_si128()), _mm_set1_epi8(64));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8(32)), zeros);
}

__attribute__((target("avx2"))) inline __m256i EncodeGroups32(__m256i in, __m256i spread) {
    const __m256i values = SixBitValues32(in, spread);
    const __m256i zeros =
        _mm256_and_si256(_mm256_cmpeq_epi8(values, _mm256_setzero_si256()), _mm256_set1_epi8(64));
    return _mm256_add_epi8(_mm256_add_epi8(values, _mm256_set1_epi8(32)), zeros);
}

}  // namespace

__attribute__((target("ssse3"))) char* UUEncodeFullLinesSsse3(const unsigned char* src, std::size_t lines,
                                                              char* dst) {
    const __m128i spread = _mm_setr_epi8(VARNEL_SIX_BIT_SPREAD(0));
    const __m128i spreadLate = _mm_setr_epi8(VARNEL_SIX_BIT_SPREAD(4));
    for (; lines != 0; --lines, src += 45) {
        *dst = kLineLengthChar;
        auto* chars = reinterpret_cast<__m128i*>(dst + 1);
        _mm_storeu_si128(chars, EncodeGroups16(LoadBytes16(src), spread));
        _mm_storeu_si128(chars + 1, EncodeGroups16(LoadBytes16(src + 12), spread));
        _mm_storeu_si128(chars + 2, EncodeGroups16(LoadBytes16(src + 24), spread));
        // Groups 11-14, bytes 33-44, loaded from byte 29 so as to end at 44.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 1 + 44),
                         EncodeGroups16(LoadBytes16(src + 29), spreadLate));
        dst = EndTextLine(dst + 61);
    }
    return dst;
}

__attribute__((target("avx2"))) char* UUEncodeFullLinesAvx2(const unsigned char* src, std::size_t lines,
                                                            char* dst) {
    const __m256i spread = _mm256_setr_epi8(VARNEL_SIX_BIT_SPREAD(0), VARNEL_SIX_BIT_SPREAD(0));
    const __m256i spreadLate = _mm256_setr_epi8(VARNEL_SIX_BIT_SPREAD(0), VARNEL_SIX_BIT_SPREAD(4));
    for (; lines != 0; --lines, src += 45) {
        *dst = kLineLengthChar;
        // Groups 0-7 (bytes 0-23), then 7-14 (bytes 21-44; the upper half
        // loaded from byte 29 so as to end at 44).
        const __m256i early = _mm256_setr_m128i(LoadBytes16(src), LoadBytes16(src + 12));
        const __m256i late = _mm256_setr_m128i(LoadBytes16(src + 21), LoadBytes16(src + 29));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 1), EncodeGroups32(early, spread));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 1 + 28), EncodeGroups32(late, spreadLate));
        dst = EndTextLine(dst + 61);
    }
    return dst;
}

#endif

}  // namespace varnel
