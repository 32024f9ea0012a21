#include "transcode/yenc_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "param_names.h"
#include "transcode/integer_text.h"

namespace varnel {
namespace {

// The fields a line should give; what it leaves out keeps the reset value.
struct THeaderCase {
    THeaderCase(std::string line, std::int64_t lineField = -1, std::int64_t size = -1, std::string name = "",
                std::int64_t part = -1, std::int64_t total = -1)
        : Line(std::move(line)),
          Line_(lineField),
          Size(size),
          Name(std::move(name)),
          Part(part),
          Total(total) {}

    std::string Line;
    std::int64_t Line_;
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
    EXPECT_EQ(header.Line, c.Line_);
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

struct TBadNumberCase {
    std::string Line;
    std::string Message;
    std::int64_t LineField;  // what was filled before the bad keyword
};

class BadNumberTest : public ::testing::TestWithParam<TBadNumberCase> {};

TEST_P(BadNumberTest, StopsAtTheBadKeywordKeepingEarlierFields) {
    const auto& c = GetParam();
    TYHeader header;
    try {
        ParseHeader(c.Line, header);
        FAIL() << "no conversion error";
    } catch (const TConvertError& e) {
        EXPECT_STREQ(e.what(), c.Message.c_str());
    }
    EXPECT_EQ(header.Line, c.LineField);
    EXPECT_EQ(header.Name, "") << "nothing after the bad keyword is parsed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadNumberTest,
    ::testing::Values(TBadNumberCase{"=ybegin line=128 size= name=a", "'' is not a valid integer value", 128},
                      TBadNumberCase{"=ybegin line=128 size=12a name=a", "'12a' is not a valid integer value",
                                     128},
                      TBadNumberCase{"=ybegin size=9223372036854775808 line=1 name=a",
                                     "'9223372036854775808' is not a valid integer value", -1},
                      // A tab does not separate tokens.
                      TBadNumberCase{"=ybegin line=128\tsize=10 name=a",
                                     "'128\tsize=10' is not a valid integer value", -1}),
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
