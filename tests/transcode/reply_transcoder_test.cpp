/*
 * Checks that TReplyTranscoder, fed one reply line at a time through TranscodeLine, turns yEnc
 * blocks into UU text and passes every other line through with CR LF added. It also checks the
 * name, progress and check calls it makes on its indicator. Worked traces share one transcoder
 * across their steps, so the state left by one line shapes the next, and they compare each line's
 * text and calls. Block cases compare only the joined text of whole articles. The bad-value cases
 * compare an article holding a bad keyword value with the same article that lacks the keyword.
 * SetOptions is called before the first line in every test.
 */
#include "transcode/reply_transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "param_names.h"
#include "transcode/uu_encoder.h"
#include "transcode_test_support.h"
#include "yenc_writer.h"

namespace varnel {
namespace {

using test::Cat;
using test::TRecordingIndicator;
using Calls = std::vector<std::string>;

// Decoding and CRC checking both on: the default for traces and block cases, so each finished
// block ends with a "check" call.
constexpr TTranscodeOptions kAllOn{.Decode = true, .CheckCrc = true};

// Builds expected text with the encoder that uu_encoder_test covers on its own, for blocks whose
// UU lines are awkward to write out. An empty name gives no begin line, and closing appends the
// "`" line and "end".
std::string Uu(const std::string& bytes, const std::string& name, bool closing) {
    std::string out;
    UUEncodeBlock(bytes, out, name, closing);
    return out;
}

// ---- The worked traces: every line's text and indicator calls. ----

struct TTraceStep {
    // The reply line as the server sends it, without its CR LF.
    std::string Line;
    // What TranscodeLine appends for this line; empty while a block is still holding its data.
    std::string Text;
    // The indicator calls this line alone causes, in order.
    Calls IndicatorCalls;
};

struct TTrace {
    std::string Name;
    std::vector<TTraceStep> Steps;
};

// Lets gtest print a failing parameter by its name instead of dumping every step.
void PrintTo(const TTrace& t, std::ostream* os) {
    *os << t.Name;
}

class TranscodeTraceTest : public ::testing::TestWithParam<TTrace> {};

// One transcoder runs through all the steps, so block state carries from line to line as it does
// in a real reply.
TEST_P(TranscodeTraceTest, EachLineGivesItsTextAndIndicatorCalls) {
    TRecordingIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kAllOn);
    for (const auto& step : GetParam().Steps) {
        SCOPED_TRACE("line '" + step.Line + "'");
        // The output starts non-empty to prove that TranscodeLine appends and never clears what
        // the caller already holds.
        std::string out = "earlier;";
        transcoder.TranscodeLine(step.Line, out);
        EXPECT_EQ(out, Cat("earlier;", step.Text));
        // Take empties the recording, so each step sees only the calls made by its own line.
        EXPECT_EQ(indicator.Take(), step.IndicatorCalls);
    }
}

// A line passed through as text resets the progress and then clears the name.
const Calls kEndOfLine{"reset", "clear"};
// A block's end: its check, then the end of the line.
Calls BlockEnd(const std::string& check) {
    // The check text is the block label, a colon, and the result; with no crc32 given, the result
    // reads "not checked".
    return {"check " + check, "reset", "clear"};
}
// The zero-length line "`" and "end" that close a UU stream. The extra CR LF after it in the
// expectations is an empty line that is written only when the stream is closed.
const std::string kClosing = "`\r\nend\r\n";

// In the first trace, "klm" yields "ABC", and "#04)#" is one UU line whose length character '#'
// stands for 3. In the two-part trace, the first 45 bytes go out as an 'M' line as soon as they
// arrive, and the last 5 bytes go out as a '%' line at the trailer. The long name is cut to 40
// characters plus ".." only in the indicator, while the begin line keeps all 50. In the
// repeated-part trace, =yend with no data reports 10 expected and 0 received, and it writes only
// the begin line because end 10 falls short of size 20.
INSTANTIATE_TEST_SUITE_P(
    WorkedTraces, TranscodeTraceTest,
    ::testing::Values(
        TTrace{"SinglePartOf3Bytes",
               {{"220 0 <a@b> article", "220 0 <a@b> article\r\n", kEndOfLine},
                {"=ybegin line=128 size=3 name=abc.txt", "", {"name abc.txt", "progress 0/3"}},
                {"klm", "", {"progress 3/3"}},
                {"=yend size=3", "begin 644 abc.txt\r\n#04)#\r\n" + kClosing + "\r\n",
                 BlockEnd("abc.txt: not checked")},
                {".", ".\r\n", kEndOfLine}}},
        // Part 1 holds 50 zero bytes, part 2 50 bytes of 0xFF. The end of part 1
        // writes no empty line, so the two bodies join into one UU stream.
        TTrace{"TwoPartsOf50Bytes",
               {{"=ybegin part=1 total=2 line=128 size=100 name=two.bin",
                 "",
                 {"name two.bin", "progress 0/100"}},
                {"=ypart begin=1 end=50", "", {"name two.bin(1/2)", "progress 0/50"}},
                {std::string(50, '*'),
                 Cat("begin 644 two.bin\r\nM", std::string(60, '`'), "\r\n"),
                 {"progress 50/50"}},
                {"=yend size=50 part=1", Cat("%", std::string(8, '`'), "\r\n"),
                 BlockEnd("two.bin (1/2): not checked")},
                {".", ".\r\n", kEndOfLine},
                {"=ybegin part=2 total=2 line=128 size=100 name=two.bin",
                 "",
                 {"name two.bin", "progress 0/100"}},
                {"=ypart begin=51 end=100", "", {"name two.bin(2/2)", "progress 0/50"}},
                {std::string(50, ')'), Cat("M", std::string(60, '_'), "\r\n"), {"progress 50/50"}},
                {"=yend size=50 part=2", Cat("%______\\`\r\n", kClosing, "\r\n"),
                 BlockEnd("two.bin (2/2): not checked")},
                {".", ".\r\n", kEndOfLine}}},
        TTrace{"EmptyLinesChangeNothing",
               {{"", "\r\n", {}},
                {"=ybegin size=3 name=a", "", {"name a", "progress 0/3"}},
                {"", "\r\n", {}},
                {"klm", "", {"progress 3/3"}},
                {"", "\r\n", {}},
                {"=yend", "begin 644 a\r\n#04)#\r\n" + kClosing + "\r\n", BlockEnd("a: not checked")}}},
        TTrace{
            "LongNameIsCutForDisplayOnly",
            {{Cat("=ybegin part=1 total=3 size=90 name=", std::string(50, 'n')),
              "",
              {Cat("name ", std::string(40, 'n'), ".."), "progress 0/90"}},
             {"=ypart begin=1 end=45", "", {Cat("name ", std::string(40, 'n'), "..(1/3)"), "progress 0/45"}},
             {std::string(45, '*'),
              Cat("begin 644 ", std::string(50, 'n'), "\r\nM", std::string(60, '`'), "\r\n"),
              {"progress 45/45"}}}},
        // A server repeating the part line must not grow the name line by line.
        TTrace{"RepeatedPartLineLabelsOnce",
               {{"=ybegin part=1 total=2 size=20 name=r.bin", "", {"name r.bin", "progress 0/20"}},
                {"=ypart begin=1 end=10", "", {"name r.bin(1/2)", "progress 0/10"}},
                {"=ypart begin=1 end=10", "", {"progress 0/10"}},
                {"=ypart begin=1 end=10", "", {"progress 0/10"}},
                {"=yend size=10 part=1",
                 "begin 644 r.bin\r\n",
                 {"check r.bin (1/2): size mismatch: expected 10 bytes, got 0", "reset", "clear"}},
                {"=ybegin part=2 total=2 size=20 name=r.bin", "", {"name r.bin", "progress 0/20"}},
                {"=ypart begin=11 end=20", "", {"name r.bin(2/2)", "progress 0/10"}}}},
        TTrace{"PartLabelWithoutTotal",
               {{"=ybegin part=2 size=10 name=x.bin", "", {"name x.bin", "progress 0/10"}},
                {"=ypart begin=6 end=10", "", {"name x.bin(2)", "progress 0/5"}}}},
        // Sizes past 2 GiB are ordinary numbers, not conversion errors.
        TTrace{"SizeAbove2GiB",
               {{"=ybegin part=1 total=2 line=128 size=3000000000 name=big.iso",
                 "",
                 {"name big.iso", "progress 0/3000000000"}},
                {"=ypart begin=1 end=1500000000", "", {"name big.iso(1/2)", "progress 0/1500000000"}}}}),
    [](const auto& named) { return named.param.Name; });

// ---- Whole blocks: lines in, text out. ----

struct TBlockCase {
    // Shown in the test name, through the generator that follows the instantiation.
    std::string Name;
    // Reply lines without CR LF, fed in order to one transcoder.
    std::vector<std::string> Lines;
    // The whole output expected; indicator calls are not checked here.
    std::string Text;
    // Defaults to kAllOn; only the decode-off case changes it.
    TTranscodeOptions Options = kAllOn;
};

void PrintTo(const TBlockCase& c, std::ostream* os) {
    *os << c.Name;
}

class TranscodeBlockTest : public ::testing::TestWithParam<TBlockCase> {};

// TranscodeAll feeds every line to the same transcoder and returns the concatenated output.
TEST_P(TranscodeBlockTest, GivesTheText) {
    const auto& c = GetParam();
    TRecordingIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(c.Options);
    EXPECT_EQ(test::TranscodeAll(transcoder, c.Lines), c.Text);
}

// 'klm' is "ABC"; "=ybegin" as data is 0x0F and "begin" less 42 each.
const std::string kYbeginAsData =
    "\x0F"
    "8;=?D";
// The bytes the line "=ypart" decodes to when it appears as data inside a block, built by the same
// rule the comment above gives for "=ybegin".
const std::string kYpartAsData =
    "\x0F"
    "F7HJ";

// In the leading-blank case, the header does not start at the first character, so both lines pass
// through as text. In the escape case, the first dot of "..=}=" is the server's doubling. That
// block has no name, so, like Uu with an empty name, it writes no begin line. A later part writes
// no begin line either. A part whose end falls short of the size leaves the stream open: no
// closing lines and no empty line before the ".". When both size and end are missing, the part
// counts as ending at the size, so the stream is closed.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TranscodeBlockTest,
    ::testing::Values(
        TBlockCase{"DecodeOffPassesBlockUnchanged",
                   {"=ybegin size=3 name=a", "klm", "=yend size=3", "."},
                   "=ybegin size=3 name=a\r\nklm\r\n=yend size=3\r\n.\r\n",
                   {.Decode = false, .CheckCrc = true}},
        TBlockCase{
            "LeadingSpaceIsNoHeader", {" =ybegin size=3 name=a", "klm"}, " =ybegin size=3 name=a\r\nklm\r\n"},
        // Text that starts with "=ybegin" stays text, and so does what
        // follows it; a begin line needs a blank and a keyword. The trailer
        // is still told by its prefix alone.
        TBlockCase{"TextStartingWithYbeginIsNoHeader",
                   {"=ybeginning of a thread", "=ybegin lines start a yEnc block.", "=ybeginx size=3 name=a",
                    "=ybegin", "=ybegin ", "klm", "=ybegin\tline=128 size=3 name=a", "klm", "=yendx"},
                   Cat("=ybeginning of a thread\r\n=ybegin lines start a yEnc block.\r\n",
                       "=ybeginx size=3 name=a\r\n=ybegin\r\n=ybegin \r\nklm\r\n", "begin 644 a\r\n#04)#\r\n",
                       kClosing, "\r\n")},
        TBlockCase{"HeaderInsideBlockIsData",
                   {"=ybegin size=3 name=a", "=ybegin", "=yend"},
                   Uu(kYbeginAsData, "a", true) + "\r\n"},
        TBlockCase{"PartLineInSinglePartIsData",
                   {"=ybegin size=3 name=a", "=ypart", "=yend"},
                   Uu(kYpartAsData, "a", true) + "\r\n"},
        TBlockCase{"NoDataLines", {"=ybegin size=0 name=a", "=yend"}, "begin 644 a\r\n" + kClosing + "\r\n"},
        TBlockCase{"Exactly45BytesGoOutAtOnce",
                   {"=ybegin size=45 name=a", std::string(45, '*'), "=yend"},
                   Cat("begin 644 a\r\nM", std::string(60, '`'), "\r\n", kClosing, "\r\n")},
        // A 14-byte last line has the length character '.', sent doubled.
        TBlockCase{"FourteenByteLineIsDotStuffed",
                   {"=ybegin size=14 name=a", std::string(14, '*'), "=yend"},
                   Cat("begin 644 a\r\n..", std::string(20, '`'), "\r\n", kClosing, "\r\n")},
        // Only the server's doubled dot goes; a lone "." ends the article.
        TBlockCase{"DoubledDotAndMissingTrailer",
                   {"=ybegin size=4 name=a", "..xyz", "."},
                   Uu("\x04NOP", "a", true) + ".\r\n"},
        TBlockCase{"EscapesDecodeAtBlockEnd",
                   {"=ybegin size=3", "..=}=", "=yend"},
                   Uu("\x04\x13\x96", "", true) + "\r\n"},
        TBlockCase{"LaterPartWritesNoBeginLine",
                   {"=ybegin part=2 total=2 size=6 name=a", "=ypart begin=4 end=6", "klm", "=yend", "."},
                   Uu("ABC", "", true) + "\r\n.\r\n"},
        TBlockCase{"PartNotEndingAtSizeLeavesStreamOpen",
                   {"=ybegin part=2 total=2 size=7 name=a", "=ypart begin=4 end=6", "klm", "=yend", "."},
                   Uu("ABC", "", false) + ".\r\n"},
        TBlockCase{"MissingSizeAndEndAreEqual",
                   {"=ybegin part=2 name=a", "=ypart begin=4", "klm", "=yend"},
                   Uu("ABC", "", true) + "\r\n"},
        // A single part resets the part range an earlier post left behind,
        // so the next multi-part block without "=ypart" compares with -1.
        TBlockCase{"SinglePartResetsPartRange",
                   {"=ybegin part=1 size=3 name=a", "=ypart begin=1 end=3", "=yend", "=ybegin size=0",
                    "=yend", "=ybegin part=2 size=-1", "klm", "=yend"},
                   Cat("begin 644 a\r\n", kClosing, "\r\n", kClosing, "\r\n", Uu("ABC", "", true), "\r\n")}));

// Names and progress are always reported (whether a row shows them is the
// GUI side's business); a finished block only while Check CRC is on.
TEST(TranscodeIndicatorTest, NameAndProgressAlwaysChecksOnlyWithCheckCrc) {
    // One multi-part block without total, hence the label "a(1)", followed by non-block lines that
    // still cause reset and clear calls.
    const std::vector<std::string> lines{
        "220 ok", "=ybegin part=1 size=6 name=a", "=ypart begin=1 end=3", "klm", "=yend", ".", "", "text"};
    TRecordingIndicator unchecked;
    TReplyTranscoder plain(unchecked);
    // With CRC checking off, the test finds the name and progress calls but no ShowBlockCheck
    // call.
    plain.SetOptions({.Decode = true, .CheckCrc = false});
    test::TranscodeAll(plain, lines);
    EXPECT_NE(std::find(unchecked.Calls.begin(), unchecked.Calls.end(), "name a(1)"), unchecked.Calls.end());
    EXPECT_NE(std::find(unchecked.Calls.begin(), unchecked.Calls.end(), "progress 3/3"),
              unchecked.Calls.end());
    EXPECT_TRUE(unchecked.Checks.empty());

    TRecordingIndicator checked;
    TReplyTranscoder checking(checked);
    checking.SetOptions({.Decode = true, .CheckCrc = true});
    test::TranscodeAll(checking, lines);
    // Exactly one check, because the article holds exactly one block.
    EXPECT_EQ(checked.Checks.size(), 1u);
}

// The accessors show the state after the most recent line, which lets the indicator read counts
// between calls.
TEST(TranscodeStateTest, CountsAndNamesFollowTheBlock) {
    TRecordingIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    transcoder.SetOptions(kAllOn);
    std::string out;
    transcoder.TranscodeLine("=ybegin part=1 total=2 size=100 name=two.bin", out);
    transcoder.TranscodeLine("=ypart begin=1 end=50", out);
    transcoder.TranscodeLine("klm", out);
    // The label joins the name with part 1 of total 2.
    EXPECT_EQ(transcoder.DisplayName(), "two.bin(1/2)");
    EXPECT_EQ(transcoder.DecodedCount(), 3);
    // The expected size is the part's range, begin 1 to end 50, not the whole size of 100.
    EXPECT_EQ(transcoder.ExpectedSize(), 50);
    transcoder.TranscodeLine("=yend", out);
    // The name is cleared at the trailer, but the counts stay until the next block sets them.
    EXPECT_EQ(transcoder.DisplayName(), "");
    EXPECT_EQ(transcoder.DecodedCount(), 3) << "kept after the block";
    EXPECT_EQ(transcoder.ExpectedSize(), 50);
}

// ---- A bad number in a keyword line: the line is read without it. ----

struct TBadLineCase {
    // Shown in the test name, through the generator that follows the instantiation.
    std::string Name;
    // WithLine puts BadLine or Without where "@" stands.
    std::vector<std::string> Article;  // "@" stands for the keyword line
    std::string BadLine;
    // The reference line: BadLine with the bad keyword taken out.
    std::string Without;  // BadLine without its bad keyword
    // The check text expected for the bad value, without its "check " prefix.
    std::string Report;
};

void PrintTo(const TBadLineCase& c, std::ostream* os) {
    *os << c.Name;
}

// Replaces every "@" element, taking the lines by value so the case's own article is left
// unchanged.
std::vector<std::string> WithLine(std::vector<std::string> lines, const std::string& line) {
    std::replace(lines.begin(), lines.end(), std::string("@"), line);
    return lines;
}

class TranscodeBadValueTest : public ::testing::TestWithParam<TBadLineCase> {};

TEST_P(TranscodeBadValueTest, GivesTheTextOfTheLineWithoutItAndReportsIt) {
    const auto& c = GetParam();
    // Runs with CRC checking on and off. The report must appear in both runs, because the assert
    // below does not depend on checkCrc.
    for (const bool checkCrc : {true, false}) {
        SCOPED_TRACE(checkCrc ? "Check CRC on" : "Check CRC off");
        const TTranscodeOptions options{.Decode = true, .CheckCrc = checkCrc};
        TRecordingIndicator cleanIndicator;
        TReplyTranscoder clean(cleanIndicator);
        clean.SetOptions(options);
        // A second transcoder on the keyword-free article gives the text and calls to match.
        const std::string expected = test::TranscodeAll(clean, WithLine(c.Article, c.Without));

        TRecordingIndicator indicator;
        TReplyTranscoder transcoder(indicator);
        transcoder.SetOptions(options);
        EXPECT_EQ(test::TranscodeAll(transcoder, WithLine(c.Article, c.BadLine)), expected);
        // The same calls, and the report right after the line's own.
        Calls calls = indicator.Take();
        const auto report = std::find(calls.begin(), calls.end(), "check " + c.Report);
        ASSERT_NE(report, calls.end()) << "no report";
        // Only the first matching report is removed. Every other call must then equal the
        // reference calls, including any extra or missing check.
        calls.erase(report);
        EXPECT_EQ(calls, cleanIndicator.Take());
    }
}

// In the begin-line case, "size=5x" is dropped, so the block behaves as one with no size. In the
// part-line case, "end=3x" is dropped, leaving a part line that has only a begin.
INSTANTIATE_TEST_SUITE_P(
    KeywordLines, TranscodeBadValueTest,
    ::testing::Values(TBadLineCase{"BeginLine",
                                   {"220 0 <a@b> article", "@", "klm",
                                    "=yend size=3 crc32=" + test::CrcText("ABC"), ".",
                                    "223 1 <c@d> next reply"},
                                   "=ybegin line=128 size=5x name=bad.bin",
                                   "=ybegin line=128 name=bad.bin",
                                   "bad.bin: bad yEnc value size=5x (ignored)"},
                      // The bad part number makes the block a single part.
                      TBadLineCase{"BeginLinePart",
                                   {"@", "klm", "=yend size=3", "."},
                                   "=ybegin part=one total=2 size=3 name=p.bin",
                                   "=ybegin total=2 size=3 name=p.bin",
                                   "p.bin: bad yEnc value part=one (ignored)"},
                      TBadLineCase{"PartLine",
                                   {"=ybegin part=1 total=2 size=6 name=p.bin", "@", "klm",
                                    "=yend size=3 part=1", ".", "=ybegin part=2 total=2 size=6 name=p.bin",
                                    "=ypart begin=4 end=6", "klm", "=yend size=3 part=2", "."},
                                   "=ypart begin=1 end=3x",
                                   "=ypart begin=1",
                                   "p.bin (1/2): bad yEnc value end=3x (ignored)"},
                      // Control bytes of the poster's never reach the report.
                      TBadLineCase{"TrailerLine",
                                   {"=ybegin size=3 name=a", "klm", "@", ".", "223 1 <c@d> next reply"},
                                   "=yend size=3 part=\x1b[2J crc32=" + test::CrcText("ABC"),
                                   "=yend size=3 crc32=" + test::CrcText("ABC"),
                                   "a: bad yEnc value part=?[2J (ignored)"}),
    [](const auto& named) { return named.param.Name; });

}  // namespace
}  // namespace varnel
