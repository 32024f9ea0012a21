// What a State event says for a row: the relay reports numbers, the rows
// show these words.
#include "service/activity_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace {

struct TStateCase {
    const char* Name;
    TConnectionActivity Activity;
    double BytesPerSecond;
    const char* Host;
    const char* Shown;
};

class ActivityStateTextTest : public ::testing::TestWithParam<TStateCase> {};

TEST_P(ActivityStateTextTest, SaysWhatTheConnectionIsDoing) {
    const TStateCase& c = GetParam();
    const TStateEvent state{c.Activity, c.BytesPerSecond, c.Host};
    EXPECT_EQ(ActivityStateText(state), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    States, ActivityStateTextTest,
    ::testing::Values(TStateCase{"Connecting", TConnectionActivity::Connecting, 0, "news.example.com",
                                 "connecting to news.example.com\u2026"},
                      TStateCase{"Idle", TConnectionActivity::Idle, 0, "", "idle"},
                      TStateCase{"Megabytes", TConnectionActivity::Moving, 5.1e6, "", "5.1 MB/s"},
                      TStateCase{"JustUnderAMegabyte", TConnectionActivity::Moving, 999.4e3, "", "999 kB/s"},
                      TStateCase{"Kilobytes", TConnectionActivity::Moving, 820e3, "", "820 kB/s"}),
    [](const ::testing::TestParamInfo<TStateCase>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace varnel
