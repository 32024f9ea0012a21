#include "transcode/base64_encoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "transcode/base64_full_lines.h"

namespace varnel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for each 12-bit half of a group of three bytes, so a
// group costs two look-ups instead of four shifts and masks.
struct TBase64PairTable {
    std::array<std::array<char, 2>, 4096> Pairs{};

    constexpr TBase64PairTable() {
        for (std::size_t v = 0; v < 4096; ++v) Pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    }
};

constexpr TBase64PairTable kBase64Pairs;

char* EncodeGroup(std::uint32_t bits, char* dst) {
    std::memcpy(dst, kBase64Pairs.Pairs[bits >> 12].data(), 2);
    std::memcpy(dst + 2, kBase64Pairs.Pairs[bits & 0xFFF].data(), 2);
    return dst + 4;
}

// One line of n (1..57) bytes; dst has room for EncodedLineSize(n).
char* EncodeLine(const unsigned char* src, std::size_t n, char* dst) {
    const unsigned char* const whole = src + n / 3 * 3;
    for (; src < whole; src += 3)
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2], dst);
    if (const std::size_t tail = n % 3; tail != 0) {
        const std::uint32_t b1 = tail == 2 ? src[1] : 0;
        EncodeGroup((std::uint32_t{src[0]} << 16) | (b1 << 8), dst);
        dst[3] = '=';
        if (tail == 1) dst[2] = '=';
        dst += 4;
    }
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
}

char* EncodeFullLines(TSimdLevel level, const unsigned char* src, std::size_t lines, char* dst) {
#if defined(__x86_64__)
    if (level >= TSimdLevel::Avx2) return Base64EncodeFullLinesAvx2(src, lines, dst);
    if (level == TSimdLevel::Ssse3) return Base64EncodeFullLinesSsse3(src, lines, dst);
#else
    (void)level;
#endif
    for (; lines != 0; --lines, src += kBase64LineBytes) dst = EncodeLine(src, kBase64LineBytes, dst);
    return dst;
}

constexpr std::size_t EncodedLineSize(std::size_t n) {
    return (n + 2) / 3 * 4 + 2;
}

static_assert(EncodedLineSize(kBase64LineBytes) == kBase64LineChars + 2);

}  // namespace

void Base64EncodeLines(TSimdLevel level, TByteView data, TByteString& out) {
    const std::size_t fullLines = data.size() / kBase64LineBytes;
    const std::size_t lastLine = data.size() % kBase64LineBytes;
    const std::size_t textSize =
        fullLines * EncodedLineSize(kBase64LineBytes) + (lastLine != 0 ? EncodedLineSize(lastLine) : 0);
    if (textSize == 0) return;
    const std::size_t start = out.size();
    // One resize per call: the caller's buffer keeps its capacity, so the
    // steady state allocates nothing.
    out.resize(start + textSize);
    char* dst = out.data() + start;
    const auto* src = reinterpret_cast<const unsigned char*>(data.data());
    dst = EncodeFullLines(level, src, fullLines, dst);
    if (lastLine != 0) EncodeLine(src + fullLines * kBase64LineBytes, lastLine, dst);
}

}  // namespace varnel
