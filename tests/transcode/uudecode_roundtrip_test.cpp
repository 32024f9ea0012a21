// The transcoder's UU output judged by an independent decoder: sharutils'
// uudecode must give back every file byte for byte, under its own name.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "transcode/reply_transcoder.h"
#include "transcode_test_support.h"
#include "yenc_writer.h"

namespace varnel {
namespace {

using namespace varnel::test;

const std::filesystem::path kSampleFolder = std::filesystem::path(VARNEL_TESTDATA_DIR) / "yenc";

// Transcodes each article on a transcoder of its own (parts may come over
// different connections) and joins the bodies as a newsreader would.
std::string TranscodedBodies(const std::vector<TArticle>& articles) {
    std::string joined;
    for (const auto& article : articles) {
        TNullTranscodeIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        joined += AsReceivedBody(TranscodeAll(transcoder, article));
    }
    return joined;
}

// A stored sample: its header lines, the empty line, its body, and the "."
// the server adds. Only the body goes into the joined stream.
TArticle SampleArticle(const std::string& fileName) {
    TArticle lines = SplitCrLfLines(ReadWholeFile(kSampleFolder / fileName));
    lines.push_back(".");
    return lines;
}

std::string BodyOf(const std::string& transcodedArticle) {
    const auto blank = transcodedArticle.find("\r\n\r\n");
    EXPECT_NE(blank, std::string::npos);
    return AsReceivedBody(transcodedArticle.substr(blank + 4));
}

TEST(SampleArticleTest, SinglePartDecodesToTestfile) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    const std::string out = TranscodeAll(transcoder, SampleArticle("00000005.ntx"));
    // testfile.txt holds all 256 byte values.
    ExpectDecodesTo(BodyOf(out), "testfile.txt", ReadWholeFile(kSampleFolder / "testfile.txt"));
}

TEST(SampleArticleTest, TwoPartsJoinToJoystick) {
    std::string joined;
    for (const char* part : {"00000020.ntx", "00000021.ntx"}) {
        TNullTranscodeIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        joined += BodyOf(TranscodeAll(transcoder, SampleArticle(part)));
    }
    // Part 1 is 250 whole UU lines; an empty line after them would be read
    // as data and corrupt the file.
    EXPECT_EQ(joined.find("\r\n\r\n"), joined.rfind("\r\n\r\n")) << "only the final empty line";
    ExpectDecodesTo(joined, "joystick.jpg", ReadWholeFile(kSampleFolder / "joystick.jpg"));
}

struct TRoundTripCase {
    std::size_t Size;
    std::size_t Parts;
    std::size_t LineLength = 128;
};

void PrintTo(const TRoundTripCase& c, std::ostream* os) {
    *os << c.Size << " bytes in " << c.Parts << " parts, lines of " << c.LineLength;
}

std::string RoundTripName(const ::testing::TestParamInfo<TRoundTripCase>& info) {
    const auto& c = info.param;
    return std::to_string(c.Size) + "Bytes_" + std::to_string(c.Parts) + "Parts_Lines" +
           std::to_string(c.LineLength);
}

class RoundTripTest : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(RoundTripTest, UudecodeGivesBackTheFile) {
    const auto& c = GetParam();
    const std::string file = RandomBytes(c.Size, static_cast<std::uint32_t>(c.Size * 31 + c.Parts));
    ExpectDecodesTo(TranscodedBodies(YEncPost(file, "round trip.bin", c.Parts, c.LineLength)),
                    "round trip.bin", file);
}

// Sizes around the 45-byte UU line and its 14-byte '.' line, and a few MB;
// line lengths that leave a short rest after the vector blocks, and lines far
// longer than usual, for which the decode room has to grow mid-post.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest,
                         ::testing::Values(TRoundTripCase{1, 1}, TRoundTripCase{13, 1}, TRoundTripCase{14, 1},
                                           TRoundTripCase{15, 1}, TRoundTripCase{44, 1},
                                           TRoundTripCase{45, 1}, TRoundTripCase{46, 1},
                                           TRoundTripCase{59, 1}, TRoundTripCase{90, 1},
                                           TRoundTripCase{3 * 1024 * 1024 + 14, 1}, TRoundTripCase{100, 2},
                                           TRoundTripCase{90 + 14, 2}, TRoundTripCase{1000003, 5},
                                           TRoundTripCase{100000, 1, 61}, TRoundTripCase{100000, 1, 997},
                                           TRoundTripCase{100000, 2, 5000}),
                         RoundTripName);

// Real posts carry a data line that starts with '.' about once per file; here
// every line does, so the server's doubled dot must be undone each time.
TEST(RoundTripDotTest, DataLinesStartingWithDot) {
    // No byte needs an escape, so each 128-byte line starts with the '.'.
    std::string file = RandomBytes(40 * 128, 7);
    for (std::size_t i = 0; i < file.size(); ++i) {
        auto encoded = static_cast<unsigned char>(file[i] + 42);
        if (i % 128 == 0) encoded = '.';
        while (encoded == 0 || encoded == '\n' || encoded == '\r' || encoded == '=') ++encoded;
        file[i] = static_cast<char>(encoded - 42);
    }
    const auto articles = YEncPost(file, "dots.bin", 1);
    std::size_t stuffed = 0;
    for (const auto& line : articles[0]) stuffed += line.starts_with("..") ? 1u : 0u;
    ASSERT_EQ(stuffed, 40u) << "the fixture must really send doubled dots";
    ExpectDecodesTo(TranscodedBodies(articles), "dots.bin", file);
}

}  // namespace
}  // namespace varnel
