// What reaches the terminal of a name a poster chose.

#include <gtest/gtest.h>

#include <string>

#include "app/console/console_strip.h"

namespace varnel {
namespace {

// One row of the table: a name for the case, the raw bytes given to PrintableName, and the exact
// string it must return.
struct TNameCase {
    std::string Name;
    // Raw input, which may hold control bytes and malformed UTF-8.
    std::string Bytes;
    std::string Printed;
};

// gtest uses this overload when it reports a failing parameter, so only the case name is printed
// and not the raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class PrintableNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(PrintableNameTest, LeavesNothingTheTerminalActsOn) {
    // Exact equality, so a byte dropped or kept beyond what is expected fails the case alike.
    EXPECT_EQ(PrintableName(GetParam().Bytes), GetParam().Printed);
}

// Literals are split before text that could continue a hex escape: "\x7f" "c" stays two
// characters, while "\x7fc" would be read as a single escape. The last lambda names each test
// after TNameCase::Name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Names, PrintableNameTest,
                         ::testing::Values(TNameCase{"PlainAscii", "file 01.jpg", "file 01.jpg"},
                                           TNameCase{"C0AndDel",
                                                     "a\x1b[2Jb\x7f"
                                                     "c\td",
                                                     "a?[2Jb?c?d"},
                                           TNameCase{"RawC1Csi",
                                                     "a\x9b"
                                                     "31mb",
                                                     "a?31mb"},
                                           TNameCase{"Utf8C1Csi",
                                                     "a\xc2\x9b"
                                                     "31mb",
                                                     "a?31mb"},
                                           TNameCase{"Utf8NextLine",
                                                     "a\xc2\x85"
                                                     "b",
                                                     "a?b"},
                                           TNameCase{"Utf8TextKept",
                                                     "\xe6\x97\xa5\xe6\x9c\xac.jpg \xc2\xa0\xc3\xa9",
                                                     "\xe6\x97\xa5\xe6\x9c\xac.jpg \xc2\xa0\xc3\xa9"},
                                           TNameCase{"Latin1Bytes", "caf\xe9.txt", "caf?.txt"},
                                           TNameCase{"StrayContinuation",
                                                     "a\x80\xbf"
                                                     "b",
                                                     "a??b"},
                                           TNameCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "?????"},
                                           TNameCase{"Surrogate", "\xed\xa0\x80", "???"},
                                           TNameCase{"BeyondUnicode", "\xf4\x90\x80\x80", "????"},
                                           TNameCase{"CutInsideThreeBytes", "ab\xe6\x97", "ab?"},
                                           TNameCase{"CutThenEscape", "\xe6\x97\x1b[m", "??[m"}),
                         [](const auto& named) { return named.param.Name; });

}  // namespace
}  // namespace varnel
