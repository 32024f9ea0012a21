#pragma once

// The vector step UU and base64 share: each group of three bytes, spread
// over four byte lanes by a shuffle, gives its four 6-bit values (in the
// order they are written) by two multiplies. Only the encoders' vector
// kernels include it, at a level the processor supports.

#if defined(__x86_64__)
#include <immintrin.h>

namespace varnel {

// Byte indices in a 16-byte load for four groups starting at byte k.
#define VARNEL_SIX_BIT_SPREAD(k)                                                                       \
    1 + (k), 0 + (k), 2 + (k), 1 + (k), 4 + (k), 3 + (k), 5 + (k), 4 + (k), 7 + (k), 6 + (k), 8 + (k), \
        7 + (k), 10 + (k), 9 + (k), 11 + (k), 10 + (k)

__attribute__((target("ssse3"))) inline __m128i SixBitValues16(__m128i in, __m128i spread) {
    const __m128i bytes = _mm_shuffle_epi8(in, spread);
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    return _mm_or_si128(high, low);
}

__attribute__((target("avx2"))) inline __m256i SixBitValues32(__m256i in, __m256i spread) {
    const __m256i bytes = _mm256_shuffle_epi8(in, spread);
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x0fc0fc00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x003f03f0)),
                                           _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(high, low);
}

inline __m128i LoadBytes16(const unsigned char* src) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}

inline char* EndTextLine(char* dst) {
    dst[0] = '\r';
    dst[1] = '\n';
    return dst + 2;
}

}  // namespace varnel

#endif
