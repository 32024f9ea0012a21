#include "yenc_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

constexpr unsigned char Escape = '=';

// Decodes the escape at src; returns the input position after it.
const unsigned char* DecodeEscape(const unsigned char* src, const unsigned char* end, unsigned char*& dst) {
    if (end - src >= 2) {
        *dst++ = static_cast<unsigned char>(src[1] - 106);
        return src + 2;
    }
    *dst++ = static_cast<unsigned char>(0 - 106);
    return end;
}

}  // namespace

std::size_t YEncDecode(const unsigned char* src, const unsigned char* end, unsigned char* dst) {
    unsigned char* const first = dst;
#if defined(__SSE2__)
    // Sixteen bytes at a time: escapes are rare (about four byte values in
    // 256), so most blocks decode with one subtraction. The store may write
    // past the decoded bytes, but never past end - src bytes from first:
    // output never runs ahead of input.
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(Escape));
    const __m128i offset = _mm_set1_epi8(42);
    while (end - src >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_sub_epi8(block, offset));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)));
        if (mask == 0) {
            src += 16;
            dst += 16;
            continue;
        }
        const auto plain = static_cast<unsigned>(__builtin_ctz(mask));
        src += plain;
        dst += plain;
        src = DecodeEscape(src, end, dst);
    }
#endif
    while (src < end) {
        if (*src == Escape) {
            src = DecodeEscape(src, end, dst);
        } else {
            *dst++ = static_cast<unsigned char>(*src++ - 42);
        }
    }
    return static_cast<std::size_t>(dst - first);
}

}  // namespace varnel
