/*
 * Appends UUencoded text to a caller's buffer. An optional begin line comes first. The exact size
 * of the data lines is worked out and the buffer is resized once. Whole 45-byte lines then go
 * through an AVX2 or SSSE3 kernel, or through the scalar EncodeLine, and a last short line always
 * goes through EncodeLine. The scalar path turns each 3-byte group into four characters with two
 * look-ups in a pair table.
 */
#include "transcode/uu_encoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "transcode/uu_full_lines.h"

namespace varnel {

namespace {

// Two output characters for each 12-bit half of a group of three bytes, so a
// group costs two look-ups instead of four shifts and masks.
struct TUUPairTable {
    // Indexed by a 12-bit value; each entry holds the characters for its high and low six bits.
    std::array<std::array<char, 2>, 4096> Pairs{};

    constexpr TUUPairTable() {
        for (int v = 0; v < 4096; ++v) Pairs[static_cast<std::size_t>(v)] = {UUChar(v >> 6), UUChar(v & 63)};
    }
};

constexpr TUUPairTable kUUPairs;

// bits holds 24 bits, e.g. bytes 01 02 03 give 0x010203: entries 0x010 and 0x203.
char* EncodeGroup(std::uint32_t bits, char* dst) {
    std::memcpy(dst, kUUPairs.Pairs[bits >> 12].data(), 2);
    std::memcpy(dst + 2, kUUPairs.Pairs[bits & 0xFFF].data(), 2);
    return dst + 4;
}

// Writes one data line of n (1..45) bytes; dst has room for EncodedLineSize(n).
char* EncodeLine(const unsigned char* src, std::size_t n, char* dst) {
    *dst++ = UUChar(static_cast<int>(n));
    // Fourteen bytes give the length character 14 + 32, which is '.', so the dot is doubled.
    if (n == 14) *dst++ = '.';
    const unsigned char* const whole = src + n / 3 * 3;
    for (; src < whole; src += 3) {
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2], dst);
    }
    // Missing bytes count as zero and the group still writes four characters; n = 14 gives four
    // whole groups plus one.
    if (const std::size_t tail = n % 3; tail != 0) {
        const std::uint32_t b1 = tail == 2 ? src[1] : 0;
        dst = EncodeGroup((std::uint32_t{src[0]} << 16) | (b1 << 8), dst);
    }
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
}

char* EncodeFullLines(TSimdLevel level, const unsigned char* src, std::size_t lines, char* dst) {
#if defined(__x86_64__)
    // Any level at or above Avx2 takes the AVX2 kernel.
    if (level >= TSimdLevel::Avx2) return UUEncodeFullLinesAvx2(src, lines, dst);
    if (level == TSimdLevel::Ssse3) return UUEncodeFullLinesSsse3(src, lines, dst);
#else
    (void)level;
#endif
    for (; lines != 0; --lines, src += kUULineBytes) dst = EncodeLine(src, kUULineBytes, dst);
    return dst;
}

constexpr std::size_t EncodedLineSize(std::size_t n) {
    // n = 45 gives 1 + 60 + 2 = 63, matching the kernels' 61 characters plus CR LF.
    return 1 + (n == 14 ? 1 : 0) + (n + 2) / 3 * 4 + 2;
}

constexpr std::string_view kBeginText = "begin 644 ";
constexpr std::string_view kClosingText = "`\r\nend\r\n";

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
    UUEncodeBlock(BestSimdLevel(), data, out, name, closing);
}

void UUEncodeBlock(TSimdLevel level, TByteView data, TByteString& out, TByteView name, bool closing) {
    if (!name.empty()) {
        out.append(kBeginText);
        out.append(name);
        out.append("\r\n");
    }
    const std::size_t fullLines = data.size() / kUULineBytes;
    const std::size_t lastLine = data.size() % kUULineBytes;
    // The size is exact, so the encoders fill the resized space and write nothing past it.
    const std::size_t textSize =
        fullLines * EncodedLineSize(kUULineBytes) + (lastLine != 0 ? EncodedLineSize(lastLine) : 0);
    if (textSize != 0) {
        const std::size_t start = out.size();
        // One resize per call: the caller's buffer keeps its capacity from line
        // to line, so the steady state allocates nothing.
        out.resize(start + textSize);
        char* dst = out.data() + start;
        const auto* src = reinterpret_cast<const unsigned char*>(data.data());
        dst = EncodeFullLines(level, src, fullLines, dst);
        if (lastLine != 0) EncodeLine(src + fullLines * kUULineBytes, lastLine, dst);
    }
    // The backquote line is a line of zero bytes, then "end".
    if (closing) out.append(kClosingText);
}

}  // namespace varnel
