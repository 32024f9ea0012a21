#include "transcode/yenc_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "param_names.h"
#include "transcode_test_support.h"

namespace varnel {
namespace {

using test::Cat;

// The fields a line should give; what it leaves out keeps the reset value.
struct THeaderCase {
    THeaderCase(std::string line, std::int64_t lineField = -1, std::int64_t size = -1, std::string name = "",
                std::int64_t part = -1, std::int64_t total = -1)
        : Line(std::move(line)),
          LineField(lineField),
          Size(size),
          Name(std::move(name)),
          Part(part),
          Total(total) {}

    std::string Line;
    std::int64_t LineField;
    std::int64_t Size;
    std::string Name;
    std::int64_t Part;
    std::int64_t Total;
};

void PrintTo(const THeaderCase& c, std::ostream* os) {
    *os << "'" << c.Line << "'";
}

class ParseHeaderTest : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(ParseHeaderTest, FillsTheRecordFromAFreshReset) {
    const auto& c = GetParam();
    // A record full of an earlier line's values: nothing of it may survive.
    TYHeader header{7, 7, "old", 7, 7};
    ParseHeader(c.Line, header);
    EXPECT_EQ(header.Line, c.LineField);
    EXPECT_EQ(header.Size, c.Size);
    EXPECT_EQ(header.Name, c.Name);
    EXPECT_EQ(header.Part, c.Part);
    EXPECT_EQ(header.Total, c.Total);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHeaderTest,
    ::testing::Values(
        THeaderCase{"=ybegin line=128 size=900 name=my file.bin", 128, 900, "my file.bin"},
        THeaderCase{"=ybegin part=3 total=10 line=128 size=900 name=x.rar", 128, 900, "x.rar", 3, 10},
        // name= takes the rest of the line, keywords after it included.
        THeaderCase{"=ybegin name=a.bin size=10", -1, -1, "a.bin size=10"},
        // A token without '=' ends the parse.
        THeaderCase{"=ybegin line=128 junk size=10 name=a", 128}, THeaderCase{"=ybegin"},
        THeaderCase{"=ybegin    "},
        // Blanks and control bytes around tokens go; spaces after "name=" stay.
        THeaderCase{"=ybegin   line=1  size=2 \t name=  a b \r\x01", 1, 2, "  a b"},
        // The samples end their keyword lines in a space: not part of the name.
        THeaderCase{"=ybegin line=128 size=584 name=testfile.txt ", 128, 584, "testfile.txt"},
        THeaderCase{"=ybegin SIZE=10 Size=11 size=10 size=20", -1, 20},
        THeaderCase{"=ybegin size=$1F", -1, 31},
        // Files over 2 GiB: every part carries the whole size.
        THeaderCase{"=ybegin part=1 line=128 size=3000000000 name=big.iso", 128, 3000000000, "big.iso", 1},
        THeaderCase{"=ybeginx line=5", 5}),
    [](const auto& named) { return test::ParamName(named.param.Line, named.index); });

TEST(ParseTrailerTest, KeepsCrcTextAndIgnoresName) {
    TYTrailer trailer;
    ParseTrailer("=yend size=100 part=2 pcrc32=bfae5c0b crc32=ab=cd", trailer);
    EXPECT_EQ(trailer.Size, 100);
    EXPECT_EQ(trailer.Part, 2);
    EXPECT_EQ(trailer.PCrc32, "bfae5c0b");
    EXPECT_EQ(trailer.Crc32, "ab=cd");

    ParseTrailer("=yend name=x size=5", trailer);
    EXPECT_EQ(trailer.Size, -1);
    EXPECT_EQ(trailer.Part, -1);
    EXPECT_EQ(trailer.Crc32, "");
    EXPECT_EQ(trailer.PCrc32, "");
}

TEST(ParsePartHeaderTest, ReadsOffsetsAndResetsWhatIsMissing) {
    TYPartHeader part;
    ParsePartHeader("=ypart begin=11251 end=19338", part);
    EXPECT_EQ(part.PartBegin, 11251);
    EXPECT_EQ(part.PartEnd, 19338);
    ParsePartHeader("=ypart end=5", part);
    EXPECT_EQ(part.PartBegin, -1);
    EXPECT_EQ(part.PartEnd, 5);
}

// What a keyword line gives, as one text: the bad keyword its parse
// returned, then every field of the record the line's first word names.
std::string ParsedText(const std::string& line) {
    std::string text;
    if (line.starts_with("=ypart")) {
        TYPartHeader part{7, 7};
        text.assign(ParsePartHeader(line, part));
        return Cat(text, "|", std::to_string(part.PartBegin), " ", std::to_string(part.PartEnd));
    }
    if (line.starts_with("=yend")) {
        TYTrailer trailer{7, 7, "old", "old"};
        text.assign(ParseTrailer(line, trailer));
        return Cat(text, "|", std::to_string(trailer.Size), " ", std::to_string(trailer.Part), " ",
                   trailer.Crc32, " ", trailer.PCrc32);
    }
    TYHeader header{7, 7, "old", 7, 7};
    text.assign(ParseHeader(line, header));
    return Cat(text, "|", std::to_string(header.Line), " ", std::to_string(header.Size), " ", header.Name,
               " ", std::to_string(header.Part), " ", std::to_string(header.Total));
}

struct TBadValueCase {
    std::string Line;
    std::string Without;  // the same line without the bad keyword
    std::string Bad;      // the keyword as written, the first bad one
};

void PrintTo(const TBadValueCase& c, std::ostream* os) {
    *os << "'" << c.Line << "'";
}

class BadValueTest : public ::testing::TestWithParam<TBadValueCase> {};

TEST_P(BadValueTest, ReadsTheLineAsIfTheKeywordWereAbsent) {
    const auto& c = GetParam();
    const std::string without = ParsedText(c.Without);
    ASSERT_TRUE(without.starts_with("|")) << "the line without it reads cleanly";
    EXPECT_EQ(ParsedText(c.Line), Cat(c.Bad, without));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadValueTest,
    ::testing::Values(
        TBadValueCase{"=ybegin line=128 size= name=a", "=ybegin line=128 name=a", "size="},
        TBadValueCase{"=ybegin line=128 size=5x name=bad.bin", "=ybegin line=128 name=bad.bin", "size=5x"},
        // Decimal may use 64 bits, no more; hexadecimal 32.
        TBadValueCase{"=ybegin size=9223372036854775808 line=1 name=a", "=ybegin line=1 name=a",
                      "size=9223372036854775808"},
        TBadValueCase{"=ybegin size=$123456789 line=1 name=a", "=ybegin line=1 name=a", "size=$123456789"},
        // A tab does not separate tokens: the whole token is the bad keyword.
        TBadValueCase{"=ybegin line=128\tsize=10 name=a", "=ybegin name=a", "line=128\tsize=10"},
        // An earlier good value of the same keyword stands.
        TBadValueCase{"=ybegin size=10 size=5x name=a", "=ybegin size=10 name=a", "size=5x"},
        TBadValueCase{"=ybegin part=x total=3 line=128 size=10 name=a",
                      "=ybegin total=3 line=128 size=10 name=a", "part=x"},
        TBadValueCase{"=ybegin part=2 total=- size=10 name=a", "=ybegin part=2 size=10 name=a", "total=-"},
        // Two bad values: both are left out, the first is named.
        TBadValueCase{"=ybegin line=x size=10 part=y name=a", "=ybegin size=10 name=a", "line=x"},
        TBadValueCase{"=ypart begin=1 end=", "=ypart begin=1", "end="},
        TBadValueCase{"=ypart begin=1e3 end=2000", "=ypart end=2000", "begin=1e3"},
        TBadValueCase{"=yend size=0x part=2 pcrc32=bfae5c0b", "=yend part=2 pcrc32=bfae5c0b", "size=0x"},
        TBadValueCase{"=yend size=100 part=+ crc32=abc", "=yend size=100 crc32=abc", "part=+"}),
    [](const auto& named) { return test::ParamName(named.param.Line, named.index); });

struct TBeginLineCase {
    std::string Line;
    bool OpensBlock;
};

void PrintTo(const TBeginLineCase& c, std::ostream* os) {
    *os << "'" << c.Line << "'";
}

class BeginLineTest : public ::testing::TestWithParam<TBeginLineCase> {};

TEST_P(BeginLineTest, NeedsABlankAndAKeyword) {
    EXPECT_EQ(IsBeginLine(GetParam().Line), GetParam().OpensBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BeginLineTest,
    ::testing::Values(
        // Text that starts with the seven bytes.
        TBeginLineCase{"=ybeginning of a thread about yEnc", false},
        TBeginLineCase{"=ybegin lines start a yEnc block.", false}, TBeginLineCase{"=ybegin", false},
        TBeginLineCase{"=ybegin ", false}, TBeginLineCase{"=ybegin\t", false},
        TBeginLineCase{"=ybeginx line=5", false}, TBeginLineCase{"=ybegin: size=5", false},
        TBeginLineCase{"=ybegin filename=a.bin baseline=3", false},
        TBeginLineCase{"=ybegin size =5 name", false},
        // Every keyword an encoder writes, after a space or a tab.
        TBeginLineCase{"=ybegin line=128 size=900 name=my file.bin", true},
        TBeginLineCase{"=ybegin name=a.bin", true}, TBeginLineCase{"=ybegin size=5", true},
        TBeginLineCase{"=ybegin part=3", true}, TBeginLineCase{"=ybegin total=10", true},
        TBeginLineCase{"=ybegin\tline=128", true}, TBeginLineCase{"=ybegin junk x\tname=y", true},
        // A bad value does not make a line text.
        TBeginLineCase{"=ybegin line=128 size=5x name=bad.bin", true}),
    [](const auto& named) { return test::ParamName(named.param.Line, named.index); });

struct TKeywordCase {
    std::string Rest;
    bool Taken;
    std::string Key;
    std::string Value;
    std::string RestAfter;
};

void PrintTo(const TKeywordCase& c, std::ostream* os) {
    *os << "'" << c.Rest << "'";
}

class ParseKeywordTest : public ::testing::TestWithParam<TKeywordCase> {};

TEST_P(ParseKeywordTest, TakesOneToken) {
    const auto& c = GetParam();
    TByteView rest = c.Rest;
    TByteView key = "untouched";
    TByteView value = "untouched";
    EXPECT_EQ(ParseKeyword(rest, key, value), c.Taken);
    EXPECT_EQ(key, c.Key);
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(rest, c.RestAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseKeywordTest,
                         ::testing::Values(TKeywordCase{"=ybegin line=1", true, "", "ybegin", "line=1"},
                                           TKeywordCase{"  size=5  ", true, "size", "5", ""},
                                           TKeywordCase{"crc32=a=b x", true, "crc32", "a=b", "x"},
                                           TKeywordCase{"name=  x y=1  ", true, "name", "  x y=1", ""},
                                           TKeywordCase{"names=x y", true, "names", "x", "y"},
                                           TKeywordCase{"junk size=1", false, "untouched", "untouched",
                                                        "size=1"},
                                           TKeywordCase{"", false, "untouched", "untouched", ""}),
                         [](const auto& named) { return test::ParamName(named.param.Rest, named.index); });

}  // namespace
}  // namespace varnel
