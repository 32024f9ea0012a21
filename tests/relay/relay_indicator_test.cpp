// What a relay hands to its indicator row, and what it keeps back.

#include <gtest/gtest.h>

#include "relay/relay_indicator.h"
#include "relay_fixture.h"

namespace varnel::test {
namespace {

struct TProgressCase {
    std::int64_t Decoded, Expected;
    int Position;
};

std::string ProgressCaseName(const testing::TestParamInfo<TProgressCase>& info) {
    auto number = [](std::int64_t n) { return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n); };
    return number(info.param.Decoded) + "Of" + number(info.param.Expected);
}

class RelayIndicatorProgress : public testing::TestWithParam<TProgressCase> {};

TEST_P(RelayIndicatorProgress, PositionIsTheIntegerPercentCutTowardZero) {
    const auto& c = GetParam();
    EXPECT_EQ(TRelayIndicator::ProgressPosition(c.Decoded, c.Expected), c.Position);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayIndicatorProgress,
                         testing::Values(TProgressCase{2, 3, 66}, TProgressCase{1, 3, 33},
                                         TProgressCase{3, 3, 100}, TProgressCase{4, 3, 100},
                                         TProgressCase{0, 3, 0}, TProgressCase{5, 0, -1},
                                         TProgressCase{5, -1, -1},
                                         TProgressCase{299'999'999, 300'000'000, 99}),
                         ProgressCaseName);

// The row object runs on this thread (the GUI thread), so every hand-off is
// counted by the strip as it happens.
class RelayIndicatorDedupe : public testing::Test {
protected:
    TGuiHandoff FHandoff;
    TRecordingStrip FStrip;
    TConnectionOptions FOptions{.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true};
};

TEST_F(RelayIndicatorDedupe, OnlyChangesReachTheRow) {
    {
        TRelayIndicator indicator(FHandoff, &FStrip, FOptions);
        // A 100,000-line listing: each text line clears the name and resets the bar.
        for (int i = 0; i < 100000; ++i) {
            indicator.ResetIndicatorProgress();
            indicator.ClearIndicatorName();
        }
        indicator.ShowIndicatorName("joystick.jpg");
        for (int decoded = 0; decoded <= 19338; decoded += 7)
            indicator.UpdateIndicatorProgress(decoded, 19338);
        indicator.UpdateIndicatorProgress(19338, 19338);
        indicator.UpdateIndicatorProgress(19338, 0);  // leaves the bar as it is
        indicator.ShowIndicatorName("joystick.jpg");
        indicator.ClearIndicatorName();
        indicator.ClearIndicatorName();
        indicator.ResetIndicatorProgress();
        indicator.ResetIndicatorProgress();
    }
    auto figures = FStrip.Figures();
    EXPECT_EQ(figures.Operations["LayoutIndicator"], 1);
    EXPECT_EQ(figures.Operations["ShowIndicatorName"], 1);
    EXPECT_EQ(figures.Operations["ClearIndicatorName"], 1);
    // Positions 1..100 on the way up, then back to 0.
    EXPECT_EQ(figures.Operations["SetProgressPosition"], 101);
    EXPECT_EQ(figures.Positions.back(), 0);
    EXPECT_EQ(figures.Positions[figures.Positions.size() - 2], 100);
    EXPECT_EQ(figures.Alive, 0);
}

TEST_F(RelayIndicatorDedupe, ALayoutWithoutFilenameMeansTheNameMustBeShownAgain) {
    TRelayIndicator indicator(FHandoff, &FStrip, FOptions);
    indicator.ShowIndicatorName("a.bin");
    indicator.LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = false},
                              "a.bin");  // name emptied
    indicator.LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true},
                              "a.bin");  // and shown by the layout
    indicator.ShowIndicatorName("a.bin");
    EXPECT_EQ(FStrip.Count("ShowIndicatorName"), 1);
    indicator.LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = false}, "a.bin");
    indicator.ShowIndicatorName("a.bin");
    EXPECT_EQ(FStrip.Count("ShowIndicatorName"), 2);
}

TEST_F(RelayIndicatorDedupe, WithoutAStripNothingIsHandedOff) {
    TRelayIndicator indicator(FHandoff, nullptr, FOptions);
    indicator.ShowIndicatorName("x");
    indicator.UpdateIndicatorProgress(1, 2);
    indicator.LightActivity(TRelayIndicator::TLight::Send, TRelayIndicator::TClock::now());
    EXPECT_EQ(indicator.LightTimeout(TRelayIndicator::TClock::now()), -1);
    EXPECT_EQ(FStrip.Figures().Created, 0);
}

TEST_F(RelayIndicatorDedupe, ALightGoesOnAtActivityAndOffAfterAQuietSpell) {
    using namespace std::chrono_literals;
    TRelayIndicator indicator(FHandoff, &FStrip, FOptions);
    auto t0 = TRelayIndicator::TClock::now();
    EXPECT_EQ(indicator.LightTimeout(t0), -1);  // idle and dark: no wake-ups
    for (int i = 0; i < 1000; ++i)
        indicator.LightActivity(TRelayIndicator::TLight::Receive, t0 + 1ms * (i / 20));
    auto last = t0 + 49ms;
    EXPECT_EQ(FStrip.Count("SetReceiveLight"), 1);
    EXPECT_TRUE(FStrip.Figures().ReceiveLit);
    EXPECT_EQ(indicator.LightTimeout(last), 100);
    indicator.UpdateLights(last + 99ms);
    EXPECT_TRUE(FStrip.Figures().ReceiveLit);
    indicator.UpdateLights(last + 100ms);
    EXPECT_FALSE(FStrip.Figures().ReceiveLit);
    EXPECT_EQ(indicator.LightTimeout(last + 100ms), -1);
    EXPECT_EQ(FStrip.Count("SetSendLight"), 0);
}

TEST_F(RelayIndicatorDedupe, ALightChangesAtMostOncePerFiftyMilliseconds) {
    using namespace std::chrono_literals;
    TRelayIndicator indicator(FHandoff, &FStrip, FOptions);
    auto t0 = TRelayIndicator::TClock::now();
    indicator.LightActivity(TRelayIndicator::TLight::Send, t0);          // on
    indicator.UpdateLights(t0 + 100ms);                                  // off
    indicator.LightActivity(TRelayIndicator::TLight::Send, t0 + 110ms);  // too soon to go on again
    EXPECT_EQ(FStrip.Count("SetSendLight"), 2);
    EXPECT_EQ(indicator.LightTimeout(t0 + 110ms), 40);
    indicator.UpdateLights(t0 + 150ms);
    EXPECT_EQ(FStrip.Count("SetSendLight"), 3);
    EXPECT_TRUE(FStrip.Figures().SendLit);
}

// Options posted to a live relay are taken at its next pass: the row is laid
// out again with them, and with Show Lights off no light changes any more.
TEST(RelayIndicatorOptions, PostedOptionsTakeEffectFromTheNextPass) {
    std::promise<void> posted;
    auto postedFuture = posted.get_future();
    TRelayHarness relay(
        [&](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            postedFuture.wait_for(5s);
            for (int i = 0; i < 100; ++i) s.SendAll("line\r\n");
            s.SendAll(".\r\n");
            s.ReadToClose();
        },
        {.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true});
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    // The greeting lit the receive light; wait until it has gone dark again.
    for (int i = 0; i < 100; ++i) {
        auto figures = relay.Strip().Figures();
        if (figures.Operations["SetReceiveLight"] >= 2 && !figures.ReceiveLit) break;
        std::this_thread::sleep_for(10ms);
    }
    int lightChanges = relay.Strip().Count("SetReceiveLight");
    EXPECT_GE(lightChanges, 2);

    const TConnectionOptions dark{
        .ShowProgressBar = false, .ShowLights = false, .ShowFilename = true, .Decode = false};
    relay.Gui().Run(
        [&] { relay.Listener().ForEachRelay([&](TRelayLoop& r) { r.PostConnectionOptions(dark); }); });
    // The idle relay wakes for the options; it need not wait for traffic.
    for (int i = 0; i < 100 && relay.Strip().Count("LayoutIndicator") < 2; ++i)
        std::this_thread::sleep_for(5ms);
    auto layouts = relay.Strip().Figures().Layouts;
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1], dark);

    posted.set_value();
    EXPECT_EQ(client.ReadUntil(".\r\n").size(), 100 * 6 + 3u);
    EXPECT_EQ(relay.Strip().Count("SetReceiveLight"), lightChanges);
    EXPECT_EQ(relay.Strip().Count("SetSendLight"), 0);
}

}  // namespace
}  // namespace varnel::test
