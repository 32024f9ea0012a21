/*
 * Drives the transcoder's per-block yEnc checks end to end. Posts of a fixed 20000-byte random
 * file are damaged in set ways, joined into CR LF wire text, and fed to a TReplyTranscoder in
 * reads of several sizes. The checks a TRecordingIndicator records are rendered with BlockLabel
 * and BlockResultText and compared with the expected console lines. The same wire with checking
 * off must give identical output and no checks. Further tests cover the CRC text parser, the name
 * limit, single parts with two CRCs, the official samples, and the CRC-32 routines against a
 * bitwise reference.
 */
#include "transcode/block_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "transcode/crc32_fold.h"
#include "transcode/reply_transcoder.h"
#include "transcode/yenc_decode.h"
#include "transcode_test_support.h"
#include "yenc_writer.h"

namespace varnel {
namespace {

using test::TArticle;
using test::TRecordingIndicator;

// Both option sets decode and differ only in CheckCrc, so comparing their outputs isolates what
// the check itself does.
constexpr TTranscodeOptions kCheckOn{.Decode = true, .CheckCrc = true};
constexpr TTranscodeOptions kCheckOff{.Decode = true, .CheckCrc = false};

// Each article's lines end with its "." terminator, so every article ends on the wire as a server
// would send it.
std::string Wire(const std::vector<TArticle>& articles) {
    std::string wire;
    for (const auto& article : articles)
        for (const auto& line : article) wire.append(line).append("\r\n");
    return wire;
}

// The relay's path: the wire in reads of readSize.
std::string FeedAll(TReplyTranscoder& transcoder, const std::string& wire, std::size_t readSize) {
    // Feed appends to out, and the last read may be shorter than readSize. With 1 << 20 the whole
    // wire goes in one read.
    std::string out;
    for (std::size_t at = 0; at < wire.size(); at += readSize)
        transcoder.Feed(std::string_view(wire).substr(at, readSize), out);
    return out;
}

// Eight lowercase hex digits with leading zeros, the form the verdicts print CRCs in; text holds
// eight digits and the terminator.
std::string Hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// CRC-32 from a zero start, the value a part's pcrc32 holds for these bytes.
std::uint32_t Crc(std::string_view bytes) {
    return Crc32Update(0, bytes.data(), bytes.size());
}

// A file with every byte value, long enough for many lines per part.
const std::string& File() {
    // Seed 11 makes the file the same on every run, so part bounds and expected CRCs stay fixed.
    // It is built once, on first use.
    static const std::string kFile = test::RandomBytes(20000, 11);
    return kFile;
}

// Reports is a function, so expected lines that need CRCs or decoded sizes are computed only when
// the case runs.
struct TCheckCase {
    std::string Name;
    std::size_t Parts;
    // Damages the post as a server or poster might.
    std::function<void(std::vector<TArticle>&)> Damage;
    // One line per block, as the console prints it after "Connection N: ".
    std::function<std::vector<std::string>()> Reports;
};

void PrintTo(const TCheckCase& c, std::ostream* os) {
    *os << c.Name;
}

class BlockCheckTest : public ::testing::TestWithParam<std::tuple<TCheckCase, std::size_t>> {};

TEST_P(BlockCheckTest, ReportsEachBlockAndLeavesTheTextAsItWas) {
    // Each case runs once per read size, so a block check must not depend on where reads cut
    // lines.
    const auto& [c, readSize] = GetParam();
    auto post = test::YEncPost(File(), "f.bin", c.Parts);
    if (c.Damage) c.Damage(post);
    const std::string wire = Wire(post);

    TRecordingIndicator indicator;
    TReplyTranscoder checking(indicator);
    checking.SetOptions(kCheckOn);
    const std::string checked = FeedAll(checking, wire, readSize);
    std::vector<std::string> reports;
    for (const auto& check : indicator.Checks)
        reports.push_back(BlockLabel(check) + ": " + BlockResultText(check));
    // Reports are compared in order, one per block as the indicator received them.
    EXPECT_EQ(reports, c.Reports());

    TRecordingIndicator silent;
    TReplyTranscoder plain(silent);
    plain.SetOptions(kCheckOff);
    // The comparison sits inside EXPECT_TRUE so that a failure does not print the whole 20000-byte
    // output.
    EXPECT_TRUE(FeedAll(plain, wire, readSize) == checked) << "the check changed the text";
    EXPECT_TRUE(silent.Checks.empty()) << "reports with the check off";
}

// Builds the same verdict for every part. A single-part label has no "(n/N)", while Same("CRC ok",
// 3) gives "f.bin (1/3): CRC ok" through "f.bin (3/3): CRC ok".
std::vector<std::string> Same(const std::string& verdict, std::size_t parts) {
    std::vector<std::string> lines;
    for (std::size_t part = 1; part <= parts; ++part) {
        lines.push_back(parts == 1 ? "f.bin: " + verdict
                                   : "f.bin (" + std::to_string(part) + "/" + std::to_string(parts) +
                                         "): " + verdict);
    }
    return lines;
}

// The second part of three covers bytes [6666, 13333).
constexpr std::size_t kFlippedAt = 7000;

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockCheckTest,
    ::testing::Combine(
        ::testing::Values(
            TCheckCase{"CorrectSinglePart", 1, {}, [] { return Same("CRC ok", 1); }},
            TCheckCase{"CorrectMultiPart", 3, {}, [] { return Same("CRC ok", 3); }},
            TCheckCase{"FlippedByte", 3,
                       [](std::vector<TArticle>& post) {
                           // Byte 7000 lies in part two, and the size is unchanged, so re-encoding
                           // leaves the part bounds and the data of parts one and three as they
                           // were.
                           std::string damaged = File();
                           damaged[kFlippedAt] = static_cast<char>(damaged[kFlippedAt] ^ 0x01);
                           auto again = test::YEncPost(damaged, "f.bin", 3);
                           // The data as damaged, the trailer as the poster wrote it.
                           again[1].back() = post[1].back();
                           again[1][again[1].size() - 2] = post[1][post[1].size() - 2];
                           post = again;
                       },
                       [] {
                           // "expected" is the CRC of the intact bytes 6666 to 13333, as the
                           // restored trailer states. "got" is the CRC of the same range with its
                           // byte 334 (7000 - 6666) flipped.
                           std::string damaged = File().substr(6666, 13333 - 6666);
                           damaged[kFlippedAt - 6666] = static_cast<char>(damaged[kFlippedAt - 6666] ^ 0x01);
                           const std::string mismatch =
                               "CRC mismatch: expected " +
                               Hex(Crc(std::string_view(File()).substr(6666, 13333 - 6666))) + ", got " +
                               Hex(Crc(damaged));
                           return std::vector<std::string>{"f.bin (1/3): CRC ok", "f.bin (2/3): " + mismatch,
                                                           "f.bin (3/3): CRC ok"};
                       }},
            TCheckCase{
                "MissingDataLine", 1, [](std::vector<TArticle>& post) { post[0].erase(post[0].begin() + 3); },
                [] {
                    const auto lines = test::YEncDataLines(File());
                    std::string line = lines[2];
                    const auto* src = reinterpret_cast<const unsigned char*>(line.data());
                    std::string decoded(line.size(), '\0');
                    const std::size_t lost =
                        YEncDecode(src, src + line.size(), reinterpret_cast<unsigned char*>(decoded.data()));
                    return Same("size mismatch: expected 20000 bytes, got " + std::to_string(20000 - lost),
                                1);
                }},
            TCheckCase{"CutBeforeYend", 2,
                       [](std::vector<TArticle>& post) { post[0].erase(post[0].end() - 2); },
                       [] {
                           // Erasing the second-to-last line of part one removes its =yend, so
                           // that block runs into the article's end and is "incomplete"; part two
                           // is intact.
                           return std::vector<std::string>{"f.bin (1/2): incomplete", "f.bin (2/2): CRC ok"};
                       }},
            TCheckCase{"NoCrcKeyword", 2,
                       [](std::vector<TArticle>& post) {
                           // Cuts each trailer from " pcrc32=" to its end, so no CRC is left to
                           // compare.
                           for (auto& article : post) {
                               std::string& trailer = article[article.size() - 2];
                               trailer.erase(trailer.find(" pcrc32="));
                           }
                       },
                       [] { return Same("not checked", 2); }},
            TCheckCase{
                "MalformedCrc", 3,
                [](std::vector<TArticle>& post) {
                    // Part one gets seven digits, part two nine, and part three a non-hex 'g'.
                    // None is eight hex digits, so each is "not checked" rather than a mismatch.
                    const char* const bad[] = {" pcrc32=1a2b3c4", " pcrc32=1a2b3c4d5", " pcrc32=1a2b3c4g"};
                    for (std::size_t i = 0; i < post.size(); ++i) {
                        std::string& trailer = post[i][post[i].size() - 2];
                        trailer.replace(trailer.find(" pcrc32="), std::string::npos, bad[i]);
                    }
                },
                [] { return Same("not checked", 3); }},
            TCheckCase{"EndBelowBegin", 2,
                       [](std::vector<TArticle>& post) { post[1][1] = "=ypart begin=20000 end=10001"; },
                       [] {
                           // Part two's =ypart claims end 10001, below begin 20000, so no expected
                           // size comes from it. The CRC still passes, and the verdict notes the
                           // size was not checked.
                           return std::vector<std::string>{"f.bin (1/2): CRC ok",
                                                           "f.bin (2/2): CRC ok, size not checked"};
                       }}),
        // One read per line and more, and reads that cut lines anywhere.
        ::testing::Values(std::size_t{4096}, std::size_t{97}, std::size_t{1} << 20)),
    [](const auto& named) {
        // Names read like "FlippedByte_Reads97".
        return std::get<0>(named.param).Name + "_Reads" + std::to_string(std::get<1>(named.param));
    });

// Decodes the damaged and intact posts with separate transcoders and compares the output line by
// line. One flipped byte must change exactly one line and keep its length, so nothing after it
// shifts.
TEST(BlockCheckTest, FlippedByteChangesOnlyItsOwnUuLine) {
    std::string damaged = File();
    damaged[kFlippedAt] = static_cast<char>(damaged[kFlippedAt] ^ 0x01);
    auto post = test::YEncPost(damaged, "f.bin", 3);
    const auto intact = test::YEncPost(File(), "f.bin", 3);
    // Copies part two's intact trailer over, so only data lines differ between the two posts.
    post[1][post[1].size() - 2] = intact[1][intact[1].size() - 2];

    // A null indicator: the checks are not looked at here, and one instance serves both
    // transcoders.
    TNullTranscodeIndicator indicator;
    TReplyTranscoder first(indicator);
    first.SetOptions(kCheckOn);
    TReplyTranscoder second(indicator);
    second.SetOptions(kCheckOn);
    const auto damagedLines = test::SplitCrLfLines(FeedAll(first, Wire(post), 4096));
    const auto intactLines = test::SplitCrLfLines(FeedAll(second, Wire(intact), 4096));
    ASSERT_EQ(damagedLines.size(), intactLines.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < intactLines.size(); ++i) {
        if (damagedLines[i] == intactLines[i]) continue;
        ++differing;
        EXPECT_EQ(damagedLines[i].size(), intactLines[i].size());
    }
    EXPECT_EQ(differing, 1u);
}

// Three sample articles are fed through one transcoder in turn, so reports come in feed order. The
// two joystick parts are labeled by number without a total, and the fixed values below pin a
// computed CRC, a decoded size and an expected CRC from the sample data.
TEST(BlockCheckTest, OfficialSamplesCheckAsCorrect) {
    TRecordingIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kCheckOn);
    for (const char* name : {"00000005.ntx", "00000020.ntx", "00000021.ntx"}) {
        const std::string article =
            test::ReadWholeFile(std::filesystem::path(VARNEL_TESTDATA_DIR) / "yenc" / name);
        FeedAll(transcoder, article, 4096);
    }
    std::vector<std::string> reports;
    for (const auto& check : indicator.Checks)
        reports.push_back(BlockLabel(check) + ": " + BlockResultText(check));
    EXPECT_EQ(reports, (std::vector<std::string>{"testfile.txt: CRC ok", "joystick.jpg (1): CRC ok",
                                                 "joystick.jpg (2): CRC ok"}));
    ASSERT_EQ(indicator.Checks.size(), 3u);
    EXPECT_EQ(indicator.Checks[0].ComputedCrc, 0xded29f4fu);
    EXPECT_EQ(indicator.Checks[1].DecodedSize, 11250);
    EXPECT_EQ(indicator.Checks[2].ExpectedCrc, 0xaca76043u);
}

// A single part carries both CRCs at times; either one wrong is a mismatch.
TEST(BlockCheckTest, SinglePartChecksBothCrcs) {
    struct TCase {
        std::string Trailer;
        std::string Verdict;
    };
    // With both pcrc32 and crc32 in a single part, each is compared with the CRC of "ABC", and
    // either one wrong is a mismatch. An empty pcrc32 value is passed over, but a malformed
    // pcrc32, or a crc32 with a non-hex first digit, makes the block "not checked".
    const std::string right = test::CrcText("ABC");
    // NOLINTBEGIN(performance-inefficient-string-concatenation)
    for (const auto& c : std::vector<TCase>{
             {"crc32=" + right, "CRC ok"},
             {"pcrc32=" + right + " crc32=" + right, "CRC ok"},
             {"pcrc32=" + right + " crc32=00000000", "CRC mismatch: expected 00000000, got " + right},
             {"pcrc32=00000001 crc32=" + right, "CRC mismatch: expected 00000001, got " + right},
             {"crc32=" + right + " pcrc32=", "CRC ok"},
             {"crc32=" + right + " pcrc32=xyz", "not checked"},
             {"crc32=" + std::string(right).replace(0, 1, "G"), "not checked"}}) {
        // NOLINTEND(performance-inefficient-string-concatenation)
        SCOPED_TRACE(c.Trailer);
        TRecordingIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        transcoder.SetOptions(kCheckOn);
        // The data line "klm" decodes to "ABC", each byte minus 42, which matches size=3 and the
        // CRC text.
        test::TranscodeAll(transcoder, {"=ybegin size=3 name=a", "klm", "=yend size=3 " + c.Trailer, "."});
        ASSERT_EQ(indicator.Checks.size(), 1u);
        EXPECT_EQ(BlockResultText(indicator.Checks[0]), c.Verdict);
    }
}

// Every check travels to the window and the log: a name as long as the
// server likes travels cut, the verdict whole.
TEST(BlockCheckTest, CheckCarriesAtMostTheNameLimit) {
    TRecordingIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kCheckOn);
    // The 60000-byte name is cut to kBlockNameLimit bytes in the check record, while the verdict
    // is unaffected.
    const std::string name(60000, 'n');
    test::TranscodeAll(transcoder, {"=ybegin size=3 name=" + name, "klm",
                                    "=yend size=3 crc32=" + test::CrcText("ABC"), "."});
    ASSERT_EQ(indicator.Checks.size(), 1u);
    EXPECT_EQ(indicator.Checks[0].FileName, name.substr(0, kBlockNameLimit));
    EXPECT_EQ(BlockResultText(indicator.Checks[0]), "CRC ok");
}

TEST(BlockCheckTest, CrcTextIsEightHexDigitsOnly) {
    // Only exactly eight hex digits, in either case, give a value. Shorter, longer, prefixed,
    // spaced or signed text gives none.
    EXPECT_EQ(ParseYEncCrc("1A2b3C4d"), 0x1a2b3c4du);
    EXPECT_EQ(ParseYEncCrc("00000000"), 0u);
    for (const char* bad : {"", "1a2b3c4", "1a2b3c4d0", "0x1a2b3c", "1a2b 3c4", "-1a2b3c4"})
        EXPECT_FALSE(ParseYEncCrc(bad).has_value()) << bad;
}

// The CRC bit by bit, as the polynomial defines it.
std::uint32_t BitwiseCrc(std::uint32_t crc, std::string_view bytes) {
    // Reflected CRC-32 with polynomial 0xEDB88320. For each bit it shifts right and XORs the
    // polynomial when the low bit was 1, since 0u - (crc & 1u) is all ones or zero. Inverting on
    // entry and exit lets a returned CRC be passed back in to continue, as the split checks do.
    crc = ~crc;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The wide kernel folds 256 bytes a step and hands the rest to the table;
// every length around its steps, split anywhere, gives the polynomial's CRC.
TEST(BlockCheckTest, CrcOfLongRunsMatchesTheBitwiseCrcAtEveryLengthAndSplit) {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
    const std::string bytes = test::RandomBytes(5000, 23);
    std::vector<std::size_t> lengths;
    // Lengths every 7 bytes up to 1100, plus lengths around the 256-byte steps and the full 5000,
    // hit both the wide path and the table tail.
    for (std::size_t length = 0; length <= 1100; length += 7) lengths.push_back(length);
    for (std::size_t length : {255u, 256u, 257u, 511u, 512u, 513u, 768u, 4095u, 5000u})
        lengths.push_back(length);
    for (const std::size_t length : lengths) {
        const std::string_view run = std::string_view(bytes).substr(0, length);
        const std::uint32_t expected = BitwiseCrc(0, run);
        EXPECT_EQ(Crc32Update(0, run.data(), run.size()), expected) << length;
        // Splitting at a third checks that a CRC continued from an earlier result equals the
        // one-shot CRC.
        const std::size_t split = length / 3;
        EXPECT_EQ(Crc32Update(Crc32Update(0, run.data(), split), run.data() + split, length - split),
                  expected)
            << length;
        // The folded routine is checked only where the CPU offers it; elsewhere only the table
        // path runs.
        if (!Crc32FoldAvailable()) continue;
        EXPECT_EQ(Crc32UpdateFolded(0, run.data(), run.size()), expected) << length;
        // Starting from the bitwise CRC of the first piece checks that the folded routine
        // continues a value made elsewhere.
        EXPECT_EQ(Crc32UpdateFolded(BitwiseCrc(0, run.substr(0, split)), run.data() + split, length - split),
                  expected)
            << length;
    }
}

}  // namespace
}  // namespace varnel
