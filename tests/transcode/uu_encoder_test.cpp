/*
 * Tests UUEncodeBlock, which appends UU lines of at most kUULineBytes bytes, each starting with a
 * length character from UUChar. It may also write a begin line and closing lines. Worked examples
 * and edge cases compare the appended text exactly. The all-bytes test holds each supported vector
 * level to a reference built line by line from UUChar and UUEncodeTriple.
 */
#include "transcode/uu_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "param_names.h"
#include "simd_levels.h"
#include "transcode_test_support.h"

namespace varnel {
namespace {

struct TEncodeCase {
    std::string Bytes;
    std::string Name;
    // When true, the "`" line and "end" follow the data.
    bool Closing;
    std::string Text;
};

// Builds the case name from the byte count, the name and the closing flag, and passes it to
// test::ParamName together with the index.
std::string EncodeCaseName(const ::testing::TestParamInfo<TEncodeCase>& info) {
    const auto& c = info.param;
    return test::ParamName(
        std::to_string(c.Bytes.size()) + " bytes " + c.Name + (c.Closing ? " closing" : ""), info.index);
}

void PrintTo(const TEncodeCase& c, std::ostream* os) {
    *os << c.Bytes.size() << " bytes, name '" << c.Name << "', closing " << c.Closing;
}

class UUEncodeBlockTest : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(UUEncodeBlockTest, AppendsTheLines) {
    const auto& c = GetParam();
    // Starts non-empty to show that UUEncodeBlock appends rather than replaces.
    std::string out = "kept";
    UUEncodeBlock(c.Bytes, out, c.Name, c.Closing);
    EXPECT_EQ(out, test::Cat("kept", c.Text));
}

// Fourteen bytes give the length character '.', so the expected line starts with "..".
const std::string kAbc14 = "abcdefghijklmn";
// 45 zero bytes make 15 triples of 4 characters each, so 60 characters. The length character is
// 'M', and zero encodes as '`'.
const std::string kLine45M = test::Cat("M", std::string(60, '`'), "\r\n");

// "a" is padded to one triple, giving "!80``" with length '!'. For 100 bytes of 0xFF, the lines
// hold 45, 45 and 10 bytes. The last line has length '*', three full triples giving 12 '_', and a
// final triple padded with two zeros giving "_P``".
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, UUEncodeBlockTest,
    ::testing::Values(TEncodeCase{"abc", "", false, "#86)C\r\n"},
                      TEncodeCase{kAbc14, "", false, "..86)C9&5F9VAI:FML;6X`\r\n"},
                      TEncodeCase{"a", "", false, "!80``\r\n"},
                      TEncodeCase{"abc", "abc.txt", true, "begin 644 abc.txt\r\n#86)C\r\n`\r\nend\r\n"},
                      TEncodeCase{"", "abc.txt", true, "begin 644 abc.txt\r\n`\r\nend\r\n"},
                      TEncodeCase{std::string(100, '\xFF'), "", false,
                                  test::Cat("M", std::string(60, '_'), "\r\nM", std::string(60, '_'), "\r\n*",
                                            std::string(12, '_'), "_P``\r\n")}),
    EncodeCaseName);

// Empty input without closing writes nothing. 46 bytes spill one byte into a '!' line. 13 and 15
// bytes both take 5 triples, or 20 characters, but their length characters differ: '-' and '/'.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, UUEncodeBlockTest,
    ::testing::Values(
        TEncodeCase{"", "", false, ""}, TEncodeCase{"", "", true, "`\r\nend\r\n"},
        TEncodeCase{std::string(45, '\0'), "", false, kLine45M},
        TEncodeCase{std::string(46, '\0'), "", false, kLine45M + "!````\r\n"},
        TEncodeCase{std::string(3, '\0'), "", false, "#````\r\n"},
        TEncodeCase{std::string(15, '\0'), "", false, test::Cat("/", std::string(20, '`'), "\r\n")},
        TEncodeCase{std::string(13, '\0'), "", false, test::Cat("-", std::string(20, '`'), "\r\n")},
        // The name goes in unchanged, spaces and all.
        TEncodeCase{"", "a b\xE9.bin", false, "begin 644 a b\xE9.bin\r\n"}),
    EncodeCaseName);

// Every encoder, table-driven or vector, must agree with the three-byte rule
// for every byte value in every position, and write no space anywhere. The
// bytes sit in room of exactly their size, so that ASan sees any read past
// the last line.
class UUEncodeBlockAllBytesTest : public ::testing::TestWithParam<TSimdLevel> {};

TEST_P(UUEncodeBlockAllBytesTest, MatchesUUEncodeTriple) {
    // 768 bytes give 17 full lines and a last line of 3 bytes.
    constexpr std::size_t kSize = 3 * 256;
    auto room = std::make_unique<char[]>(kSize);
    // Each 256-byte block XORs the position with a different constant, so every byte value appears
    // in every block, sitting at shifted positions within the triples.
    for (std::size_t i = 0; i < kSize; ++i) room[i] = static_cast<char>((i % 256) ^ ((i / 256) * 0x55));
    const std::string_view bytes(room.get(), kSize);
    std::string expected;
    for (std::size_t line = 0; line < bytes.size(); line += kUULineBytes) {
        const std::size_t n = std::min(kUULineBytes, bytes.size() - line);
        expected.push_back(UUChar(static_cast<int>(n)));
        // Mirrors the doubling of the '.' length character, which UUEncodeBlock applies to 14-byte
        // lines.
        if (n == 14) expected.push_back('.');
        for (std::size_t i = 0; i < n; i += 3) {
            auto at = [&](std::size_t k) {
                // Positions past the line's end count as zero, padding the last triple.
                return k < n ? static_cast<unsigned char>(bytes[line + k]) : static_cast<unsigned char>(0);
            };
            UUEncodeTriple(at(i), at(i + 1), at(i + 2), expected);
        }
        expected += "\r\n";
    }
    std::string out;
    UUEncodeBlock(GetParam(), bytes, out, "", false);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.find(' '), std::string::npos);
    // Whole lines only, the last ending where its room ends.
    auto wholeLines = std::make_unique<char[]>(2 * kUULineBytes);
    // Exactly two full lines, 90 bytes, in a buffer of just that size. The expected text is two
    // lines of 1 + 60 + 2 = 63 characters each.
    std::copy_n(room.get(), 2 * kUULineBytes, wholeLines.get());
    out.clear();
    UUEncodeBlock(GetParam(), std::string_view(wholeLines.get(), 2 * kUULineBytes), out, "", false);
    EXPECT_EQ(out, expected.substr(0, 2 * 63));
}

INSTANTIATE_TEST_SUITE_P(Levels, UUEncodeBlockAllBytesTest, ::testing::ValuesIn(test::SupportedSimdLevels()),
                         test::SimdLevelParamName);

TEST(UUCharTest, ZeroIsBackquoteOtherValuesMaskTo63) {
    // Zero maps to '`' rather than a space, which is why the all-bytes test can demand that no
    // space appears.
    EXPECT_EQ(UUChar(0), '`');
    EXPECT_EQ(UUChar(1), '!');
    EXPECT_EQ(UUChar(45), 'M');
    EXPECT_EQ(UUChar(63), '_');
}

}  // namespace
}  // namespace varnel
