// The transcoder fed the server's bytes as they arrive: wherever the reads
// cut a reply, the newsreader gets the same text, and a line of any length
// passes with bounded buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transcode/reply_transcoder.h"
#include "transcode_test_support.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

constexpr TTranscodeOptions kDecodeOn{.Decode = true, .CheckCrc = true};
constexpr TTranscodeOptions kDecodeOff{.Decode = false, .CheckCrc = true};
constexpr std::size_t kUnbounded = TReplyTranscoder::kLineHoldLimit;

// A reply as the server sends it: lines, each with its CR LF, then a tail
// that never gets one. SeenAs are the lines as the transcoder must take them
// when a keyword line is longer than the bound (empty: the lines as sent).
struct TStreamCase {
    std::string Name;
    std::vector<std::string> Lines;
    std::string Tail = "";
    std::size_t HoldLimit = kUnbounded;
    TTranscodeOptions Options = kDecodeOn;
    std::vector<std::string> SeenAs = {};

    std::string Reply() const {
        std::string reply;
        for (const auto& line : Lines) reply += line + "\r\n";
        return reply + Tail;
    }
    // What today's line-by-line transcoding gives for the lines.
    std::string Expected() const {
        TNullTranscodeIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        transcoder.SetOptions(Options);
        return TranscodeAll(transcoder, SeenAs.empty() ? Lines : SeenAs);
    }
};

void PrintTo(const TStreamCase& c, std::ostream* os) {
    *os << c.Name;
}

// Feeds reply cut before each offset in cuts.
std::string FeedCut(const TStreamCase& c, const std::string& reply, const std::vector<std::size_t>& cuts) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator, c.HoldLimit);
    transcoder.SetOptions(c.Options);
    std::string out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        transcoder.Feed(TByteView(reply).substr(from, cut - from), out);
        from = cut;
    }
    transcoder.Feed(TByteView(reply).substr(from), out);
    return out;
}

class FeedCutTest : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(FeedCutTest, WholeReplyGivesTheLineByLineText) {
    const auto& c = GetParam();
    EXPECT_EQ(FeedCut(c, c.Reply(), {}), c.Expected());
}

TEST_P(FeedCutTest, OneCutAnywhereGivesTheSameText) {
    const auto& c = GetParam();
    const std::string reply = c.Reply();
    const std::string expected = c.Expected();
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
        ASSERT_EQ(FeedCut(c, reply, {cut}), expected) << "cut before byte " << cut;
    }
}

TEST_P(FeedCutTest, TwoCutsAnywhereGiveTheSameText) {
    const auto& c = GetParam();
    const std::string reply = c.Reply();
    const std::string expected = c.Expected();
    for (std::size_t first = 1; first < reply.size(); ++first) {
        for (std::size_t second = first + 1; second < reply.size(); ++second) {
            ASSERT_EQ(FeedCut(c, reply, {first, second}), expected)
                << "cuts before bytes " << first << ", " << second;
        }
    }
}

TEST_P(FeedCutTest, ByteByByteGivesTheSameText) {
    const auto& c = GetParam();
    const std::string reply = c.Reply();
    std::vector<std::size_t> cuts(reply.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) cuts[i] = i;
    EXPECT_EQ(FeedCut(c, reply, cuts), c.Expected());
}

const std::string kClosing = "`\r\nend\r\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, FeedCutTest,
    ::testing::Values(
        TStreamCase{"PlainReply", {"211 3 1 3 alt.test", "line two", "", "."}},
        // Only CR LF ends a line: a lone LF or CR stays inside it.
        TStreamCase{"LoneCrAndLfStayInTheLine", {"100 a\nb\rc\r", "\nd", "."}},
        TStreamCase{"LastLineWithoutLineEndIsDropped", {"200 hi"}, "no end here"},
        TStreamCase{"LastLineEndingInCrIsDropped", {"200 hi"}, "no end\r"},
        // Escapes at a line's end and doubled leading dots, as whole lines.
        TStreamCase{"YEncArticle",
                    {"222 0 <a@b> body", "=ybegin line=128 size=12 name=a.bin", "klm=}", "..xyz",
                     "abc=", "=}==*", "=yend size=12", "."}},
        // An empty line inside a block keeps its place after the UU lines
        // decoded before it, however many data lines one read carries.
        TStreamCase{"EmptyLineInsideABlock",
                    {"=ybegin line=128 size=100 name=gap.bin", std::string(50, '*'), "", std::string(50, '*'),
                     "=yend size=100", "."}},
        // Text runs between blocks go on whole; each "=ybegin" at a line's
        // start still opens its block, one "x=ybegin" inside a line does not.
        TStreamCase{
            "TextBetweenTwoBlocks",
            {"222 0 <a@b> body", "x=ybegin size=3 name=no", "=ybegin size=3 name=a", "klm", "=yend size=3",
             "between", "", "=ybegin line=128 size=3 name=b", "klm", ".", "after", "."}},
        // Lines that start with "=ybegin" but open no block go on with the
        // text around them, in one run or one by one.
        TStreamCase{"TextStartingWithYbegin",
                    {"222 0 <a@b> body", "=ybeginning of a thread", "=ybegin lines start a block.",
                     "=ybegin line=128 size=3 name=a", "klm", "=yend size=3", "=ybegin", "after", "."}},
        // A bad number is read as if its keyword were absent; the reply and
        // the next one go on.
        TStreamCase{"BadValuesInKeywordLines",
                    {"222 0 <a@b> body", "=ybegin line=128 size=5x name=bad.bin", "klm", "=yend size=3x", ".",
                     "223 0 <c@d> next", "."}},
        TStreamCase{"HeaderLinesWithDecodeOffPassUnchanged",
                    {"222 0 <a@b> body", "=ybegin size=3 name=a", "klm", "=yend size=3",
                     "=ybegin size=3 name=b", "klm", "."},
                    "",
                    kUnbounded,
                    kDecodeOff},
        TStreamCase{"YEncPartOfTwo",
                    {"=ybegin part=1 total=2 line=128 size=100 name=two.bin", "=ypart begin=1 end=50",
                     std::string(50, '*'), "=yend size=50 part=1", "."}},
        // Past a bound of 16 a line goes on in pieces: outside a block it
        // passes unchanged, lone CR and LF and a CR before the CR LF included.
        TStreamCase{"LongTextLines",
                    {"200 ok",
                     std::string(10, 'x') + "\r" + std::string(10, 'y') + "\n" + std::string(20, 'z') + "\r",
                     std::string(16, 'a'), std::string(17, 'b'), "\r" + std::string(20, 'c'), "short", "."},
                    "",
                    16},
        // Data lines past the bound decode piece by piece: escapes, pairs
        // and odd runs of '=', a final '=', doubled leading dots, lines of
        // exactly the bound and one byte over.
        TStreamCase{"LongDataLines",
                    {"=ybegin name=a", "abc=}def==ghi===jkl=@mno====pq=rstuvwxyz0123456789",
                     ".." + std::string(30, '.') + "=}", ".." + std::string(15, '*'), std::string(16, '*'),
                     std::string(17, '*'), std::string(33, '='), std::string(32, '='),
                     "=}" + std::string(30, '+') + "=", std::string(20, '\r') + "=\r", "=yend size=999", "."},
                    "",
                    16},
        TStreamCase{"LongDataLineCutByTheServer",
                    {"=ybegin name=cut", std::string(50, '#')},
                    std::string(20, '*') + "=",
                    16},
        // A keyword line past the bound is read from its first bytes: the
        // begin line shows the name cut there.
        TStreamCase{
            "LongKeywordLines",
            {"=ybegin part=1 total=1 size=3 name=abcdefghijklmnopqrstuvwxyz",
             "=ypart begin=1 end=3 " + std::string(30, 'p'), "klm", "=yend size=3 " + std::string(30, 'e'),
             "."},
            "",
            40,
            kDecodeOn,
            {"=ybegin part=1 total=1 size=3 name=abcde", "=ypart begin=1 end=3 " + std::string(19, 'p'),
             "klm", "=yend size=3 " + std::string(27, 'e'), "."}},
        TStreamCase{"KeywordLineAtTheBoundIsWhole",
                    {"=ybegin size=3 name=abcdefghijklmnopqrst", "klm", "=yend", "."},
                    "",
                    40},
        TStreamCase{
            "LongBlockWithDecodeOffPassesUnchanged",
            {"=ybegin size=3 name=abcdefghijklmnopqrst", "klm=}=}=}=}=}=}=}=}=}=}", "=yend size=3", "."},
            "",
            16,
            kDecodeOff}),
    [](const auto& named) { return named.param.Name; });

// What a long line gave before the server closed has been passed on; only a
// line within the bound is held back whole.
TEST(FeedLongLineTest, LongLineCutByTheServerHasPassedOn) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator, 16);
    std::string out;
    transcoder.Feed("200 ok\r\n" + std::string(40, 'a') + "\r", out);
    EXPECT_EQ(out, "200 ok\r\n" + std::string(40, 'a')) << "the CR waits for what follows";
}

// Bytes fed in reads of the relay's size; after each, the buffers' room
// stays within the bound.
std::string FeedInReads(TReplyTranscoder& transcoder, const std::string& reply, std::size_t readSize,
                        std::size_t& largestRoom) {
    std::string out, text;
    largestRoom = 0;
    for (std::size_t at = 0; at < reply.size(); at += readSize) {
        transcoder.Feed(TByteView(reply).substr(at, readSize), out);
        largestRoom = std::max(largestRoom, transcoder.BufferRoom());
        text += out;
        out.clear();
    }
    return text;
}

// Held line and decode room together, with the growth of a string.
constexpr std::size_t kRoomBound = 2 * 2 * (TReplyTranscoder::kLineHoldLimit + 1);
constexpr std::size_t kRoomAtRest = 32 * 1024;

TEST(FeedLongLineTest, TextLineOfMegabytesPassesUnchangedInBoundedRoom) {
    std::string line = RandomBytes(5 * 1024 * 1024, 3);
    std::replace(line.begin(), line.end(), '\n', 'n');  // lone CRs stay, no CR LF
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kDecodeOn);
    for (std::size_t readSize : {std::size_t{4096}, std::size_t{4093}, line.size() + 5}) {
        SCOPED_TRACE("reads of " + std::to_string(readSize));
        std::size_t largestRoom = 0;
        const std::string text = FeedInReads(transcoder, "200 " + line + "\r\n.\r\n", readSize, largestRoom);
        EXPECT_TRUE(text == "200 " + line + "\r\n.\r\n") << "text differs";
        EXPECT_LE(largestRoom, kRoomBound);
        EXPECT_LE(transcoder.BufferRoom(), kRoomAtRest) << "room given back after the line";
    }
}

// Article after article of ordinary lines, the room stays as it is: no
// buffer is given back at a block's end only to grow again in the next.
TEST(FeedRoomTest, RoomIsSteadyFromArticleToArticle) {
    std::string article = "222 0 <a@b> body\r\n";
    const std::vector<test::TArticle> post = test::YEncPost(RandomBytes(200 * 1024, 9), "f.bin", 1);
    for (const std::string& line : post.front()) article += line + "\r\n";
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kDecodeOn);
    std::vector<std::size_t> roomAfter;
    for (int i = 0; i < 3; ++i) {
        std::size_t largestRoom = 0;
        FeedInReads(transcoder, article, 32 * 1024, largestRoom);
        roomAfter.push_back(transcoder.BufferRoom());
        EXPECT_EQ(roomAfter.back(), largestRoom) << "room given back at the block's end, to grow again";
    }
    EXPECT_EQ(roomAfter[1], roomAfter[0]);
    EXPECT_EQ(roomAfter[2], roomAfter[0]);
}

// A file posted as one data line of a few megabytes, with escapes and the
// server's doubled leading dot: uudecode gives back the file.
TEST(FeedLongLineTest, DataLineOfMegabytesDecodesExactlyInBoundedRoom) {
    std::string file = RandomBytes(3 * 1024 * 1024 + 7, 5);
    file[0] = static_cast<char>('.' - 42);  // the data line starts with '.'
    const TArticle article = YEncPost(file, "long line.bin", 1, file.size() * 2).front();
    ASSERT_EQ(article.size(), 4u) << "one data line";
    ASSERT_TRUE(article[1].starts_with("..")) << "the server doubled the leading dot";
    ASSERT_NE(article[1].find('='), std::string::npos) << "the line carries escapes";
    std::string reply = "222 0 <a@b> body\r\n\r\n";
    for (const auto& line : article) reply += line + "\r\n";
    for (std::size_t readSize : {std::size_t{4096}, std::size_t{4093}, reply.size()}) {
        SCOPED_TRACE("reads of " + std::to_string(readSize));
        TNullTranscodeIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        std::size_t largestRoom = 0;
        const std::string text = FeedInReads(transcoder, reply, readSize, largestRoom);
        const auto blank = text.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        ExpectDecodesTo(AsReceivedBody(text.substr(blank + 4)), "long line.bin", file);
        EXPECT_LE(largestRoom, kRoomBound);
        EXPECT_LE(transcoder.BufferRoom(), kRoomAtRest) << "room given back after the line";
    }
}

}  // namespace
}  // namespace varnel::test
