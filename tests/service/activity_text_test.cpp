// What a State event says for a row: the relay reports numbers, the rows
// show these words.
#include "service/activity_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace varnel {
namespace {

// One table row: Name becomes the test's name through the instantiation's lambda, Activity,
// BytesPerSecond and Host build the event, and Shown is the whole text expected.
struct TStateCase {
    const char* Name;
    TConnectionActivity Activity;
    double BytesPerSecond;
    const char* Host;
    const char* Shown;
};

class ActivityStateTextTest : public ::testing::TestWithParam<TStateCase> {};

// The event is built from the row's three fields in aggregate order, and the test compares
// ActivityStateText's full string, not just a prefix.
TEST_P(ActivityStateTextTest, SaysWhatTheConnectionIsDoing) {
    const TStateCase& c = GetParam();
    const TStateEvent state{c.Activity, c.BytesPerSecond, c.Host};
    EXPECT_EQ(ActivityStateText(state), c.Shown);
}

// Worked rows: 5.1e6 B/s reads "5.1 MB/s", but 999.4e3 stays in kilobytes as "999 kB/s" rather
// than becoming a megabyte figure. An empty Host adds nothing, while a Host on a Moving row
// appends " from" and the host. Connecting names the host and ends in an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    States, ActivityStateTextTest,
    ::testing::Values(TStateCase{"Connecting", TConnectionActivity::Connecting, 0, "news.example.com",
                                 "connecting to news.example.com\u2026"},
                      TStateCase{"Idle", TConnectionActivity::Idle, 0, "", "idle"},
                      TStateCase{"Megabytes", TConnectionActivity::Moving, 5.1e6, "", "5.1 MB/s"},
                      TStateCase{"JustUnderAMegabyte", TConnectionActivity::Moving, 999.4e3, "", "999 kB/s"},
                      TStateCase{"Kilobytes", TConnectionActivity::Moving, 820e3, "", "820 kB/s"},
                      TStateCase{"FromAFillServer", TConnectionActivity::Moving, 5.1e6, "fill.example.org",
                                 "5.1 MB/s from fill.example.org"}),
    [](const ::testing::TestParamInfo<TStateCase>& row) { return std::string(row.param.Name); });

// Bytes and Seconds are the only inputs that vary; Shown is the exact text ArticleText must
// return.
struct TArticleCase {
    const char* Name;
    std::int64_t Bytes;
    double Seconds;
    const char* Shown;
};

class ArticleTextTest : public ::testing::TestWithParam<TArticleCase> {};

// A time too short to show says so, rather than "in 0.00 s" with no rate.
TEST_P(ArticleTextTest, SaysHowLongItTook) {
    // Command and Article are fixed, so every expected text begins "BODY <a@b>: ".
    const TArticleCase& c = GetParam();
    TArticleReport report;
    report.Command = "BODY";
    report.Article = "<a@b>";
    report.Bytes = c.Bytes;
    report.Seconds = c.Seconds;
    EXPECT_EQ(ArticleText(report), c.Shown);
}

// Worked: 516000 bytes shows as "516.0 kB", and 516000 / 0.25 = 2064000 B/s gives "2.1 MB/s". At
// 0.005 s the time shows as 0.01 s. At 0.002 s it says "under 0.01 s" but still gives 258.0 MB/s.
// A zero time gives no rate at all.
INSTANTIATE_TEST_SUITE_P(
    Times, ArticleTextTest,
    ::testing::Values(TArticleCase{"Timed", 516000, 0.25, "BODY <a@b>: 516.0 kB in 0.25 s (2.1 MB/s)"},
                      TArticleCase{"JustTimed", 516000, 0.005, "BODY <a@b>: 516.0 kB in 0.01 s (103.2 MB/s)"},
                      TArticleCase{"UnderAHundredthWithARate", 516000, 0.002,
                                   "BODY <a@b>: 516.0 kB in under 0.01 s (258.0 MB/s)"},
                      TArticleCase{"OneRead", 516000, 0.0,
                                   "BODY <a@b>: 516.0 kB in under 0.01 s (too quick to measure a rate)"}),
    [](const ::testing::TestParamInfo<TArticleCase>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace varnel
