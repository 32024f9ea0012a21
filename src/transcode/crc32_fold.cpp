#include "transcode/crc32_fold.h"

#include <libdeflate.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnel {

namespace {

#if defined(__x86_64__)
// The folding constants of the bit-reflected CRC-32: folding a 128-bit lane
// forward by d bits multiplies its low half by x^(d+32) and its high half by
// x^(d-32), modulo the polynomial, each bit-reflected and shifted up one.
constexpr std::uint64_t FoldConstant(int power) {
    constexpr std::uint64_t kPolynomial = 0x104C11DB7;
    std::uint64_t remainder = 1;
    for (int i = 0; i < power; ++i) {
        remainder <<= 1;
        if ((remainder >> 32) & 1) remainder ^= kPolynomial;
    }
    std::uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if ((remainder >> bit) & 1) reflected |= std::uint64_t{1} << (31 - bit);
    return reflected << 1;
}
static_assert(FoldConstant(4 * 128 + 32) == 0x154442bd4 && FoldConstant(128 - 32) == 0xccaa009e);

constexpr std::size_t kStep = 256;  // four registers of 64 bytes

// The constants of a fold by Bits, made while compiling.
template <int Bits>
struct TFold {
    static constexpr auto kLow = static_cast<long long>(FoldConstant(Bits + 32));
    static constexpr auto kHigh = static_cast<long long>(FoldConstant(Bits - 32));
};

template <int Bits>
__attribute__((target("sse2"))) inline __m128i LaneConstants() {
    // _mm_set_epi64x takes the high half first.
    return _mm_set_epi64x(TFold<Bits>::kHigh, TFold<Bits>::kLow);
}

// The same pair in each 128-bit lane.
template <int Bits>
__attribute__((target("avx512f"))) inline __m512i LaneConstants512() {
    constexpr long long kLowHalf = TFold<Bits>::kLow, kHighHalf = TFold<Bits>::kHigh;
    return _mm512_set_epi64(kHighHalf, kLowHalf, kHighHalf, kLowHalf, kHighHalf, kLowHalf, kHighHalf,
                            kLowHalf);
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Fold(__m512i x, __m512i constants,
                                                                  __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, constants, 0x00),
                                     _mm512_clmulepi64_epi128(x, constants, 0x11), next, 0x96);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11));
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Load(const unsigned char* at) {
    return _mm512_loadu_si512(at);
}

// The raw register (not inverted) after the first bulk bytes, a multiple of
// kStep, at least kStep; register is the raw value before them.
__attribute__((target("avx512f,vpclmulqdq,pclmul"))) std::uint32_t FoldBulk(std::uint32_t reg,
                                                                            const unsigned char* at,
                                                                            std::size_t bulk) {
    // The register's value enters as if added to the first four bytes.
    __m512i a0 = _mm512_xor_si512(Load(at), _mm512_maskz_set1_epi32(1, static_cast<int>(reg)));
    __m512i a1 = Load(at + 64), a2 = Load(at + 128), a3 = Load(at + 192);
    const __m512i byStep = LaneConstants512<kStep * 8>();
    for (std::size_t offset = kStep; offset < bulk; offset += kStep) {
        const unsigned char* next = at + offset;
        a0 = Fold(a0, byStep, Load(next));
        a1 = Fold(a1, byStep, Load(next + 64));
        a2 = Fold(a2, byStep, Load(next + 128));
        a3 = Fold(a3, byStep, Load(next + 192));
    }
    const __m512i byRegister = LaneConstants512<512>();
    a1 = Fold(a0, byRegister, a1);
    a2 = Fold(a1, byRegister, a2);
    a3 = Fold(a2, byRegister, a3);
    // The four lanes of the last register, folded onto its last. (The
    // zero-masking forms: GCC 12 warns about the plain ones' undefined
    // filler.)
    __m128i lane = _mm512_maskz_extracti32x4_epi32(0xF, a3, 3);
    lane = _mm_xor_si128(lane, Fold(_mm512_maskz_extracti32x4_epi32(0xF, a3, 2), LaneConstants<128>()));
    lane = _mm_xor_si128(lane, Fold(_mm512_maskz_extracti32x4_epi32(0xF, a3, 1), LaneConstants<256>()));
    lane = _mm_xor_si128(lane, Fold(_mm512_maskz_extracti32x4_epi32(0xF, a3, 0), LaneConstants<384>()));
    // What is left stands for the last 16 bytes: their CRC from a zero
    // register is the register after the bulk.
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), lane);
    return ~libdeflate_crc32(~0u, rest, sizeof rest);
}

bool DetectFold() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") &&
           __builtin_cpu_supports("pclmul");
}
#endif

}  // namespace

bool Crc32FoldAvailable() {
#if defined(__x86_64__)
    static const bool kAvailable = DetectFold();
    return kAvailable;
#else
    return false;
#endif
}

std::uint32_t Crc32UpdateFolded(std::uint32_t crc, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
#if defined(__x86_64__)
    const std::size_t bulk = count / kStep * kStep;
    if (bulk != 0) {
        crc = ~FoldBulk(~crc, at, bulk);
        at += bulk;
        count -= bulk;
    }
#endif
    return libdeflate_crc32(crc, at, count);
}

}  // namespace varnel
