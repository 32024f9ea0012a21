#include "uu_encoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace varnel {

namespace {

// Two output characters for each 12-bit half of a group of three bytes, so a
// group costs two look-ups instead of four shifts and masks.
struct TUUPairTable {
    std::array<std::array<char, 2>, 4096> Pairs{};

    constexpr TUUPairTable() {
        for (int v = 0; v < 4096; ++v) Pairs[v] = {UUChar(v >> 6), UUChar(v & 63)};
    }
};

constexpr TUUPairTable UUPairs;

char* EncodeGroup(std::uint32_t bits, char* dst) {
    std::memcpy(dst, UUPairs.Pairs[bits >> 12].data(), 2);
    std::memcpy(dst + 2, UUPairs.Pairs[bits & 0xFFF].data(), 2);
    return dst + 4;
}

// Writes one data line of n (1..45) bytes; dst has room for EncodedLineSize(n).
char* EncodeLine(const unsigned char* src, std::size_t n, char* dst) {
    *dst++ = UUChar(static_cast<int>(n));
    if (n == 14) *dst++ = '.';
    const unsigned char* const whole = src + n / 3 * 3;
    for (; src < whole; src += 3) {
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2], dst);
    }
    if (const std::size_t tail = n % 3; tail != 0) {
        const std::uint32_t b1 = tail == 2 ? src[1] : 0;
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (b1 << 8), dst);
    }
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
}

#if defined(__x86_64__)
// Twelve bytes to sixteen characters per step (the base64 bit split, which UU
// shares), for the first 36 bytes of a full line; the last 9 go through the
// table. Only on processors with SSSE3, checked once.
__attribute__((target("ssse3"))) char* EncodeFullLineSsse3(const unsigned char* src, char* dst) {
    *dst++ = UUChar(static_cast<int>(UULineBytes));
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    for (int step = 0; step < 3; ++step, src += 12, dst += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(high, low);
        // v + 32, and zero as the backquote (0x60) rather than a space.
        const __m128i zeros = _mm_and_si128(_mm_cmpeq_epi8(values, _mm_setzero_si128()), _mm_set1_epi8(64));
        const __m128i chars = _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8(32)), zeros);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), chars);
    }
    for (int group = 0; group < 3; ++group, src += 3) {
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2], dst);
    }
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
}

// Initialised before main; the CPU model must be read first at that stage.
const bool HasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

char* EncodeFullLine(const unsigned char* src, char* dst) {
#if defined(__x86_64__)
    if (HasSsse3) return EncodeFullLineSsse3(src, dst);
#endif
    return EncodeLine(src, UULineBytes, dst);
}

constexpr std::size_t EncodedLineSize(std::size_t n) {
    return 1 + (n == 14 ? 1 : 0) + (n + 2) / 3 * 4 + 2;
}

constexpr std::string_view BeginText = "begin 644 ";
constexpr std::string_view ClosingText = "`\r\nend\r\n";

}  // namespace

void UUEncodeTriple(unsigned char b0, unsigned char b1, unsigned char b2, TByteString& out) {
    const char chars[4] = {
        UUChar(b0 >> 2),
        UUChar(((b0 << 4) & 0x30) | (b1 >> 4)),
        UUChar(((b1 << 2) & 0x3C) | (b2 >> 6)),
        UUChar(b2 & 0x3F),
    };
    out.append(chars, 4);
}

void UUEncodeBlock(TByteView data, TByteString& out, TByteView name, bool closing) {
    if (!name.empty()) {
        out.append(BeginText);
        out.append(name);
        out.append("\r\n");
    }
    const std::size_t fullLines = data.size() / UULineBytes;
    const std::size_t lastLine = data.size() % UULineBytes;
    const std::size_t textSize =
        fullLines * EncodedLineSize(UULineBytes) + (lastLine != 0 ? EncodedLineSize(lastLine) : 0);
    if (textSize != 0) {
        const std::size_t start = out.size();
        // One resize per call: the caller's buffer keeps its capacity from line
        // to line, so the steady state allocates nothing.
        out.resize(start + textSize);
        char* dst = out.data() + start;
        const auto* src = reinterpret_cast<const unsigned char*>(data.data());
        for (std::size_t i = 0; i < fullLines; ++i, src += UULineBytes) dst = EncodeFullLine(src, dst);
        if (lastLine != 0) EncodeLine(src, lastLine, dst);
    }
    if (closing) out.append(ClosingText);
}

}  // namespace varnel
