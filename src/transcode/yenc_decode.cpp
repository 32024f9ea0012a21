#include "transcode/yenc_decode.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnel {

namespace {

constexpr unsigned char kEscape = '=';

// The byte rule, one byte at a time. escaped says the byte at src follows an
// escape that came before it.
unsigned char* DecodeBytes(const unsigned char* src, const unsigned char* end, unsigned char* dst,
                           bool escaped) {
    for (; src < end; ++src) {
        if (escaped) {
            *dst++ = static_cast<unsigned char>(*src - 106);
            escaped = false;
        } else if (*src == kEscape) {
            escaped = true;
        } else {
            *dst++ = static_cast<unsigned char>(*src - 42);
        }
    }
    // A '=' that ends the line escapes a zero.
    if (escaped) *dst++ = static_cast<unsigned char>(0 - 106);
    return dst;
}

#if defined(__x86_64__)
// The vector loops decode a block without a branch on its escapes: about one
// byte in sixty is an escape, so a branch per escape would be mispredicted a
// few times on every line. The bytes after escapes lose another 64, and the
// escapes are squeezed out eight bytes at a time by a shuffle looked up by
// their bit mask. A '=' that follows an escape is data, not an escape; a
// block with "==" in it leaves the rest of the line to the byte rule, which
// real posts never need, since encoders escape every '='.
//
// Stores may write past the decoded bytes, but never past end - src bytes
// from the first output byte: output never runs ahead of input.

// For each mask of escapes in eight bytes: the shuffle that keeps the other
// bytes, in order, and how many it keeps.
struct TSqueezeTable {
    std::array<std::array<std::uint8_t, 8>, 256> Shuffles{};
    std::array<std::uint8_t, 256> Kept{};

    constexpr TSqueezeTable() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            std::uint8_t kept = 0;
            for (std::uint8_t i = 0; i < 8; ++i) {
                if ((mask & (1u << i)) == 0) Shuffles[mask][kept++] = i;
            }
            for (std::uint8_t i = kept; i < 8; ++i) Shuffles[mask][i] = 0x80;
            Kept[mask] = kept;
        }
    }
};

constexpr TSqueezeTable kSqueeze;

// Writes the sixteen decoded bytes less those where starts (one bit each)
// has an escape.
__attribute__((target("ssse3"))) inline unsigned char* StoreSqueezed(__m128i decoded, unsigned starts,
                                                                     unsigned char* dst) {
    const unsigned low = starts & 0xFF;
    const unsigned high = (starts >> 8) & 0xFF;
    const __m128i lowShuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kSqueeze.Shuffles[low].data()));
    const __m128i highShuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kSqueeze.Shuffles[high].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(decoded, lowShuffle));
    dst += kSqueeze.Kept[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst),
                     _mm_shuffle_epi8(_mm_srli_si128(decoded, 8), highShuffle));
    return dst + kSqueeze.Kept[high];
}

__attribute__((target("ssse3"))) const unsigned char* DecodeBlocks16(const unsigned char* src,
                                                                     const unsigned char* end,
                                                                     unsigned char*& dst, bool& escaped) {
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscape));
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i escapedOffset = _mm_set1_epi8(64);
    for (; end - src >= 16; src += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        // The first byte is escaped data, never an escape, when the last
        // block ended with an escape.
        const __m128i carried = _mm_cvtsi32_si128(escaped ? 0xFF : 0);
        const __m128i starts = _mm_andnot_si128(carried, _mm_cmpeq_epi8(block, escapes));
        const auto startBits = static_cast<unsigned>(_mm_movemask_epi8(starts));
        if ((startBits & (startBits << 1)) != 0) break;
        const __m128i after = _mm_or_si128(_mm_slli_si128(starts, 1), carried);
        const __m128i decoded =
            _mm_sub_epi8(_mm_sub_epi8(block, offset), _mm_and_si128(after, escapedOffset));
        dst = StoreSqueezed(decoded, startBits, dst);
        escaped = (startBits >> 15) != 0;
    }
    return src;
}

__attribute__((target("avx2"))) const unsigned char* DecodeBlocks32(const unsigned char* src,
                                                                    const unsigned char* end,
                                                                    unsigned char*& dst, bool& escaped) {
    const __m256i escapes = _mm256_set1_epi8(static_cast<char>(kEscape));
    const __m256i offset = _mm256_set1_epi8(42);
    const __m256i escapedOffset = _mm256_set1_epi8(64);
    for (; end - src >= 32; src += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i carried = _mm256_zextsi128_si256(_mm_cvtsi32_si128(escaped ? 0xFF : 0));
        const __m256i starts = _mm256_andnot_si256(carried, _mm256_cmpeq_epi8(block, escapes));
        const auto startBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(starts));
        if ((startBits & (startBits << 1)) != 0) break;
        // starts moved up one byte, across the middle of the register too.
        const __m256i lowerHalfUp = _mm256_permute2x128_si256(starts, starts, 0x08);
        const __m256i after = _mm256_or_si256(_mm256_alignr_epi8(starts, lowerHalfUp, 15), carried);
        const __m256i decoded =
            _mm256_sub_epi8(_mm256_sub_epi8(block, offset), _mm256_and_si256(after, escapedOffset));
        dst = StoreSqueezed(_mm256_castsi256_si128(decoded), startBits & 0xFFFF, dst);
        dst = StoreSqueezed(_mm256_extracti128_si256(decoded, 1), startBits >> 16, dst);
        escaped = (startBits >> 31) != 0;
    }
    return src;
}

// Sixty-four bytes a step: the escapes are a bit mask already, and VBMI2's
// byte compress squeezes them out in one instruction. The compress goes to a
// register and the whole register is stored, which is faster than a
// compressing store and stays within the same bound as above.
__attribute__((target("avx512bw,avx512vbmi2,popcnt"))) const unsigned char* DecodeBlocks64(
    const unsigned char* src, const unsigned char* end, unsigned char*& dst, bool& escaped) {
    const __m512i escapes = _mm512_set1_epi8(static_cast<char>(kEscape));
    const __m512i offset = _mm512_set1_epi8(42);
    const __m512i escapedOffset = _mm512_set1_epi8(64);
    for (; end - src >= 64; src += 64) {
        const __m512i block = _mm512_loadu_si512(src);
        const std::uint64_t carried = escaped ? 1u : 0u;
        const std::uint64_t starts = _mm512_cmpeq_epi8_mask(block, escapes) & ~carried;
        if ((starts & (starts << 1)) != 0) break;
        const std::uint64_t after = (starts << 1) | carried;
        const __m512i shifted = _mm512_sub_epi8(block, offset);
        const __m512i decoded = _mm512_mask_sub_epi8(shifted, after, shifted, escapedOffset);
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(~starts, decoded));
        dst += 64 - _mm_popcnt_u64(starts);
        escaped = (starts >> 63) != 0;
    }
    return src;
}
#endif

}  // namespace

std::size_t YEncDecode(TSimdLevel level, const unsigned char* src, const unsigned char* end,
                       unsigned char* dst) {
    unsigned char* const first = dst;
    bool escaped = false;
#if defined(__x86_64__)
    if (level == TSimdLevel::Avx512) src = DecodeBlocks64(src, end, dst, escaped);
    if (level >= TSimdLevel::Avx2) src = DecodeBlocks32(src, end, dst, escaped);
    // Also the rest of a line after 32-byte blocks, often 16 bytes or more.
    if (level != TSimdLevel::Scalar) src = DecodeBlocks16(src, end, dst, escaped);
#else
    (void)level;
#endif
    dst = DecodeBytes(src, end, dst, escaped);
    return static_cast<std::size_t>(dst - first);
}

std::size_t YEncDecode(const unsigned char* src, const unsigned char* end, unsigned char* dst) {
    return YEncDecode(BestSimdLevel(), src, end, dst);
}

}  // namespace varnel
