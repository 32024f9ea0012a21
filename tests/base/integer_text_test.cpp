/*
 * Runs each row of one table through both StrToInt32 and YEncStrToInt: each either returns the
 * expected number or throws TConvertError with the text quoted in its message. The rows cover the
 * decimal limits of 32 and 64 bits, hexadecimal prefixes that stay 32 bits for both conversions,
 * and text that is no number; ParamName gives each row a name that stays the same from run to run.
 */
#include "base/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "param_names.h"

namespace varnel {
namespace {

// expected32 / expected64: nullopt means the conversion must fail.
struct TIntegerCase {
    std::string Text;
    std::optional<std::int32_t> Expected32;
    std::optional<std::int64_t> Expected64;
};

// gtest finds this overload by argument-dependent lookup and prints a failing row as its quoted
// text.
void PrintTo(const TIntegerCase& c, std::ostream* os) {
    *os << "'" << c.Text << "'";
}

class IntegerTextTest : public ::testing::TestWithParam<TIntegerCase> {};

// With an expected value only the result is compared. Without one the call must throw
// TConvertError, and its message must be exactly the quoted text followed by "is not a valid
// integer value"; a call that returns instead is reported with the text it accepted.
template <typename Convert, typename Expected>
void ExpectConversion(Convert convert, const std::string& text, const std::optional<Expected>& expected) {
    if (expected) {
        EXPECT_EQ(convert(text), *expected);
        return;
    }
    try {
        convert(text);
        ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const TConvertError& e) {
        EXPECT_EQ(e.what(), "'" + text + "' is not a valid integer value");
    }
}

TEST_P(IntegerTextTest, ConvertsOrFailsWithTheValueInTheMessage) {
    const auto& c = GetParam();
    // Both conversions run on every row, so one row fixes the 32-bit and the 64-bit answer for the
    // same text.
    ExpectConversion(StrToInt32, c.Text, c.Expected32);
    ExpectConversion(YEncStrToInt, c.Text, c.Expected64);
}

constexpr std::nullopt_t kFails = std::nullopt;

// The hexadecimal rows bound the value, not the digits: "$000000001" has nine digits and reads as
// 1, while "$100000000" fails. Only leading spaces are skipped: "  12" reads as 12, but "\t5" and
// "12 " fail.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerTextTest,
    ::testing::Values(TIntegerCase{"0", 0, 0}, TIntegerCase{"128", 128, 128}, TIntegerCase{"+7", 7, 7},
                      TIntegerCase{"-42", -42, -42}, TIntegerCase{"007", 7, 7}, TIntegerCase{"  12", 12, 12},
                      TIntegerCase{"2147483647", 2147483647, 2147483647},
                      TIntegerCase{"-2147483648", INT32_MIN, INT32_MIN},
                      // Beyond 32 bits: only the yEnc numbers take it.
                      TIntegerCase{"2147483648", kFails, 2147483648},
                      TIntegerCase{"3000000000", kFails, 3000000000},
                      TIntegerCase{"9223372036854775807", kFails, INT64_MAX},
                      TIntegerCase{"-9223372036854775808", kFails, INT64_MIN},
                      TIntegerCase{"9223372036854775808", kFails, kFails},
                      TIntegerCase{"99999999999999999999", kFails, kFails},
                      // Hexadecimal keeps 32 bits everywhere; the top bit reads as negative.
                      TIntegerCase{"$1F", 31, 31}, TIntegerCase{"x1f", 31, 31}, TIntegerCase{"X1F", 31, 31},
                      TIntegerCase{"0x1F", 31, 31}, TIntegerCase{"0XaB", 171, 171},
                      TIntegerCase{"-$10", -16, -16}, TIntegerCase{"$7FFFFFFF", INT32_MAX, INT32_MAX},
                      TIntegerCase{"$FFFFFFFF", -1, -1}, TIntegerCase{"$80000000", INT32_MIN, INT32_MIN},
                      TIntegerCase{"$000000001", 1, 1}, TIntegerCase{"$100000000", kFails, kFails},
                      // Not numbers.
                      TIntegerCase{"", kFails, kFails}, TIntegerCase{" ", kFails, kFails},
                      TIntegerCase{"-", kFails, kFails}, TIntegerCase{"$", kFails, kFails},
                      TIntegerCase{"0x", kFails, kFails}, TIntegerCase{"12a", kFails, kFails},
                      TIntegerCase{"12 ", kFails, kFails}, TIntegerCase{"1 2", kFails, kFails},
                      TIntegerCase{"$1G", kFails, kFails}, TIntegerCase{"+-1", kFails, kFails},
                      TIntegerCase{"\t5", kFails, kFails}, TIntegerCase{"128\tsize=10", kFails, kFails},
                      TIntegerCase{"1e3", kFails, kFails}),
    [](const auto& named) { return test::ParamName(named.param.Text, named.index); });

}  // namespace
}  // namespace varnel
