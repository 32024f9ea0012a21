#include "transcode/base64_full_lines.h"

#include "transcode/six_bit_groups.h"

namespace varnel {

#if defined(__x86_64__)

namespace {

// The bit split UU shares (six_bit_groups.h), then the alphabet by one more
// shuffle: each value's range (A-Z, a-z, 0-9, '+', '/') picks the offset
// that turns it into its character.
//
// A line of 57 bytes is nineteen groups. The steps cover groups 0-15 and
// then 15-18: the overlapping group is written twice, and no byte is read
// past the line, so the last line of a buffer may end where it ends.

#define VARNEL_B64_OFFSETS                                                                              \
    'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, \
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0

__attribute__((target("ssse3"))) inline __m128i EncodeGroups16(__m128i in, __m128i spread) {
    const __m128i values = SixBitValues16(in, spread);
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
    range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
    return _mm_add_epi8(_mm_shuffle_epi8(_mm_setr_epi8(VARNEL_B64_OFFSETS), range), values);
}

__attribute__((target("avx2"))) inline __m256i EncodeGroups32(__m256i in, __m256i spread) {
    const __m256i values = SixBitValues32(in, spread);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8(VARNEL_B64_OFFSETS, VARNEL_B64_OFFSETS);
    return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
}

inline void Store16(char* dst, __m128i chars) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), chars);
}

}  // namespace

__attribute__((target("ssse3"))) char* Base64EncodeFullLinesSsse3(const unsigned char* src, std::size_t lines,
                                                                  char* dst) {
    const __m128i spread = _mm_setr_epi8(VARNEL_SIX_BIT_SPREAD(0));
    const __m128i spreadLate = _mm_setr_epi8(VARNEL_SIX_BIT_SPREAD(4));
    for (; lines != 0; --lines, src += 57) {
        Store16(dst, EncodeGroups16(LoadBytes16(src), spread));
        Store16(dst + 16, EncodeGroups16(LoadBytes16(src + 12), spread));
        Store16(dst + 32, EncodeGroups16(LoadBytes16(src + 24), spread));
        Store16(dst + 48, EncodeGroups16(LoadBytes16(src + 36), spread));
        // Groups 15-18, bytes 45-56, loaded from byte 41 so as to end at 56.
        Store16(dst + 60, EncodeGroups16(LoadBytes16(src + 41), spreadLate));
        dst = EndTextLine(dst + 76);
    }
    return dst;
}

__attribute__((target("avx2"))) char* Base64EncodeFullLinesAvx2(const unsigned char* src, std::size_t lines,
                                                                char* dst) {
    const __m256i spread = _mm256_setr_epi8(VARNEL_SIX_BIT_SPREAD(0), VARNEL_SIX_BIT_SPREAD(0));
    const __m256i spreadLate = _mm256_setr_epi8(VARNEL_SIX_BIT_SPREAD(0), VARNEL_SIX_BIT_SPREAD(4));
    for (; lines != 0; --lines, src += 57) {
        // Groups 0-7, 8-15, then 11-18 (bytes 33-56; the upper half loaded
        // from byte 41 so as to end at 56).
        const __m256i first = _mm256_setr_m128i(LoadBytes16(src), LoadBytes16(src + 12));
        const __m256i second = _mm256_setr_m128i(LoadBytes16(src + 24), LoadBytes16(src + 36));
        const __m256i last = _mm256_setr_m128i(LoadBytes16(src + 33), LoadBytes16(src + 41));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), EncodeGroups32(first, spread));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), EncodeGroups32(second, spread));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 44), EncodeGroups32(last, spreadLate));
        dst = EndTextLine(dst + 76);
    }
    return dst;
}

#undef VARNEL_B64_OFFSETS

#endif

}  // namespace varnel
