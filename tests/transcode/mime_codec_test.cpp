// The pieces MIME output is written with: base64 at every vector level, the
// extension table, quoted-printable lines.

#include <gtest/gtest.h>

#include <string>

#include "simd_levels.h"
#include "transcode/base64_encoder.h"
#include "transcode/mime_parts.h"
#include "transcode/mime_types.h"
#include "transcode_test_support.h"

namespace varnel::test {
namespace {

// Plain base64, a group at a time, in 76-character lines.
std::string ReferenceBase64(const std::string& data) {
    // Each 57-byte chunk makes one 76-character line ending in CR LF. A final group of n < 3 bytes
    // is padded with zero bits, writes n + 1 characters, then '='; one byte 0x4d gives "TQ==".
    // Empty data gives no line at all.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t line = 0; line < data.size(); line += 57) {
        const std::string chunk = data.substr(line, 57);
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            const std::size_t n = std::min<std::size_t>(3, chunk.size() - i);
            unsigned bits = 0;
            for (std::size_t k = 0; k < 3; ++k)
                bits = (bits << 8) | (k < n ? static_cast<unsigned char>(chunk[i + k]) : 0u);
            for (std::size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(bits >> (18 - 6 * k)) & 63] : '=';
        }
        text += "\r\n";
    }
    return text;
}

// There is one instance per SIMD level this machine supports, each named by SimdLevelParamName.
class Base64Levels : public ::testing::TestWithParam<TSimdLevel> {};

TEST_P(Base64Levels, EveryLengthAndByteValueMatchesPlainBase64) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The inputs are all 256 byte values twice and 100000 random bytes. Lengths 0 to 175 (3 * 57 +
    // 4) cover zero to three full lines and every partial group. The "kept" prefix shows the
    // encoder appends to out rather than replacing it.
    for (const std::string& data : {all + all, RandomBytes(100000, 9)}) {
        for (std::size_t length = 0; length <= 3 * 57 + 4; ++length) {
            std::string out = "kept";
            Base64EncodeLines(GetParam(), TByteView(data).substr(0, length), out);
            ASSERT_EQ(out, "kept" + ReferenceBase64(data.substr(0, length))) << length;
        }
        std::string out;
        Base64EncodeLines(GetParam(), data, out);
        EXPECT_EQ(out, ReferenceBase64(data));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Base64Levels, ::testing::ValuesIn(SupportedSimdLevels()),
                         SimdLevelParamName);

TEST(MimeTypes, ByExtensionInAnyCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.jpg", "image/jpeg"},
        {"PHOTO.JPEG", "image/jpeg"},
        {"a.b.png", "image/png"},
        {"anim.gif", "image/gif"},
        {"x.webp", "image/webp"},
        {"readme.txt", "text/plain"},
        {"doc.pdf", "application/pdf"},
        {"all.zip", "application/zip"},
        {"set.rar", "application/vnd.rar"},
        {"song.mp3", "audio/mpeg"},
        {"film.mkv", "video/x-matroska"},
        {"file.par2", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"odd.jpgx", "application/octet-stream"},
    };
    // Lookup ignores case and uses only the text after the last dot, so "a.b.png" is png. No
    // extension, an empty one, or a near match like "jpgx" gives application/octet-stream, as does
    // par2.
    for (const auto& [name, type] : cases) EXPECT_EQ(MimeTypeOfName(name), type) << name;
}

TEST(QuotedPrintable, LinesStayShortAndNeverStartTheBoundary) {
    struct TCase {
        std::string Line;
        std::string Text;
    };
    // The '=' of a boundary-like line becomes =3D, so the line cannot act as a delimiter, and a
    // leading '.' becomes =2E. A trailing tab becomes =09 so it survives line-end trimming, and
    // bytes outside printable ASCII become =XX. Lines break with a soft '=' after 75 characters,
    // and an escape that would cross that point moves whole to the next line: 74 'a' then '='
    // gives the a's, a soft break, then "=3D". A '.' that begins a continuation line is escaped as
    // well.
    const std::vector<TCase> cases = {
        {"plain text", "plain text\r\n"},
        {"--=_Varnel_0123456789abcdef", "--=3D_Varnel_0123456789abcdef\r\n"},
        {".leading dot", "=2Eleading dot\r\n"},
        {"tab and blank at the end \t", "tab and blank at the end =09\r\n"},
        {"\xE4\x01", "=E4=01\r\n"},
        {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a') + "\r\n"},
        {std::string(74, 'a') + "=", std::string(74, 'a') + "=\r\n=3D\r\n"},
        {std::string(75, 'a') + ".", std::string(75, 'a') + "=\r\n=2E\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh writer per case, so no state carries from one case to the next.
        TQuotedPrintableWriter writer;
        std::string out;
        writer.Piece(c.Line, true, out);
        EXPECT_EQ(out, c.Text) << c.Line;
    }
}

}  // namespace
}  // namespace varnel::test
