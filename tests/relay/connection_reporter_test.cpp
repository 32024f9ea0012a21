// What a relay tells the GUI thread of its connection, and what it keeps back;
// what the GUI side's rows make of it.

#include <gtest/gtest.h>

#include <algorithm>

#include "relay/connection_reporter.h"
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

class ConnectionReporterProgress : public testing::TestWithParam<TProgressCase> {};

TEST_P(ConnectionReporterProgress, PositionIsTheIntegerPercentCutTowardZero) {
    const auto& c = GetParam();
    EXPECT_EQ(TConnectionReporter::ProgressPosition(c.Decoded, c.Expected), c.Position);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionReporterProgress,
                         testing::Values(TProgressCase{2, 3, 66}, TProgressCase{1, 3, 33},
                                         TProgressCase{3, 3, 100}, TProgressCase{4, 3, 100},
                                         TProgressCase{0, 3, 0}, TProgressCase{5, 0, -1},
                                         TProgressCase{5, -1, -1},
                                         TProgressCase{299'999'999, 300'000'000, 99}),
                         ProgressCaseName);

// Every event a connection sends, in order, as the GUI thread gets them.
class TEventLog final : public TConnectionEventSink {
public:
    void ConnectionEvent(const TConnectionEvent& event) override { Events.push_back(event); }
    int Count(TConnectionEventKind kind) const {
        return static_cast<int>(std::count_if(
            Events.begin(), Events.end(), [kind](const TConnectionEvent& e) { return e.Kind() == kind; }));
    }
    const TConnectionEvent& Last(TConnectionEventKind kind) const {
        return *std::find_if(Events.rbegin(), Events.rend(),
                             [kind](const TConnectionEvent& e) { return e.Kind() == kind; });
    }
    std::vector<TConnectionEvent> Events;
};

// The reporter runs on this thread, which is also the GUI thread, so every
// event arrives as it is sent.
class ConnectionReporterEvents : public testing::Test {
protected:
    TGuiHandoff FHandoff;
    TEventLog FLog;
    TConnectionReporter FReporter{FHandoff, &FLog, 3};
};

TEST_F(ConnectionReporterEvents, OnlyChangesAreSent) {
    // A 100,000-line listing: each text line clears the name and resets the bar.
    for (int i = 0; i < 100000; ++i) {
        FReporter.ResetIndicatorProgress();
        FReporter.ClearIndicatorName();
    }
    FReporter.ShowIndicatorName("joystick.jpg");
    for (int decoded = 0; decoded <= 19338; decoded += 7) FReporter.UpdateIndicatorProgress(decoded, 19338);
    FReporter.UpdateIndicatorProgress(19338, 19338);
    FReporter.UpdateIndicatorProgress(19338, 0);  // leaves the bar as it is
    FReporter.ShowIndicatorName("joystick.jpg");
    FReporter.ClearIndicatorName();
    FReporter.ClearIndicatorName();
    FReporter.ResetIndicatorProgress();
    FReporter.ResetIndicatorProgress();
    FReporter.ShowActivity(TConnectionActivity::Idle);
    FReporter.ShowActivity(TConnectionActivity::Idle);
    EXPECT_EQ(FLog.Count(TConnectionEventKind::Name), 2);  // the name, then none
    EXPECT_EQ(FLog.Last(TConnectionEventKind::Name).Get<TNameEvent>().Name, "");
    EXPECT_EQ(FLog.Count(TConnectionEventKind::State), 1);
    // Positions 1..100 on the way up, then back to 0.
    ASSERT_EQ(FLog.Count(TConnectionEventKind::Progress), 101);
    std::vector<int> positions;
    for (const auto& event : FLog.Events)
        if (event.Kind() == TConnectionEventKind::Progress)
            positions.push_back(event.Get<TProgressEvent>().Position);
    EXPECT_EQ(positions.back(), 0);
    EXPECT_EQ(positions[positions.size() - 2], 100);
    for (const auto& event : FLog.Events) EXPECT_EQ(event.Connection, 3);
}

// The first block of an article goes on the article's line; the next one,
// and a bad value, have lines of their own.
TEST_F(ConnectionReporterEvents, BlocksKnowWhetherTheirArticleLineTellsThem) {
    TBlockCheck first;
    first.FileName = "a.bin";
    first.Result = TBlockResult::Correct;
    TBlockCheck badValue = first;
    badValue.Result = TBlockResult::BadValue;
    TBlockCheck second = first;
    second.FileName = "b.bin";
    FReporter.OpenArticle();
    FReporter.ShowBlockCheck(badValue);
    FReporter.ShowBlockCheck(first);
    FReporter.ShowBlockCheck(second);
    TArticleReport report;
    report.Command = "BODY";
    report.Article = "<a@b>";
    FReporter.ShowArticle(report);
    ASSERT_EQ(FLog.Events.size(), 4u);
    EXPECT_FALSE(FLog.Events[0].Get<TBlockCheckedEvent>().OnArticleLine);
    EXPECT_TRUE(FLog.Events[1].Get<TBlockCheckedEvent>().OnArticleLine);
    EXPECT_FALSE(FLog.Events[2].Get<TBlockCheckedEvent>().OnArticleLine);
    const TArticleReport& article = FLog.Events[3].Get<TArticleEvent>().Report;
    EXPECT_TRUE(article.Decoded);
    EXPECT_EQ(article.Check.FileName, "a.bin");
}

TEST(ConnectionReporter, WithoutASinkNothingIsSent) {
    TGuiHandoff handoff;
    TConnectionReporter reporter(handoff, nullptr, 1);
    reporter.Opened();
    reporter.ShowIndicatorName("x");
    reporter.UpdateIndicatorProgress(1, 2);
    reporter.FromServer(100);
    reporter.LightActivity(TConnectionReporter::TLight::Send, TConnectionReporter::TClock::now());
    EXPECT_EQ(reporter.Timeout(TConnectionReporter::TClock::now()), -1);
    EXPECT_EQ(reporter.Channel().Waiting(), 0u);
    EXPECT_EQ(handoff.Drain(), 0u);
}

TEST_F(ConnectionReporterEvents, ALightGoesOnAtActivityAndOffAfterAQuietSpell) {
    using namespace std::chrono_literals;
    auto t0 = TConnectionReporter::TClock::now();
    EXPECT_EQ(FReporter.Timeout(t0), -1);  // idle and dark: no wake-ups
    for (int i = 0; i < 1000; ++i)
        FReporter.LightActivity(TConnectionReporter::TLight::Receive, t0 + 1ms * (i / 20));
    auto last = t0 + 49ms;
    EXPECT_EQ(FLog.Count(TConnectionEventKind::Lights), 1);
    EXPECT_TRUE(FLog.Last(TConnectionEventKind::Lights).Get<TLightsEvent>().Receive);
    EXPECT_EQ(FReporter.Timeout(last), 100);
    FReporter.Update(last + 99ms);
    EXPECT_TRUE(FLog.Last(TConnectionEventKind::Lights).Get<TLightsEvent>().Receive);
    FReporter.Update(last + 100ms);
    EXPECT_FALSE(FLog.Last(TConnectionEventKind::Lights).Get<TLightsEvent>().Receive);
    EXPECT_EQ(FReporter.Timeout(last + 100ms), -1);
    for (const auto& event : FLog.Events)
        if (event.Kind() == TConnectionEventKind::Lights) {
            EXPECT_FALSE(event.Get<TLightsEvent>().Send);
        }
}

TEST_F(ConnectionReporterEvents, ALightChangesAtMostOncePerFiftyMilliseconds) {
    using namespace std::chrono_literals;
    auto t0 = TConnectionReporter::TClock::now();
    FReporter.LightActivity(TConnectionReporter::TLight::Send, t0);          // on
    FReporter.Update(t0 + 100ms);                                            // off
    FReporter.LightActivity(TConnectionReporter::TLight::Send, t0 + 110ms);  // too soon to go on again
    EXPECT_EQ(FLog.Count(TConnectionEventKind::Lights), 2);
    EXPECT_EQ(FReporter.Timeout(t0 + 110ms), 40);
    FReporter.Update(t0 + 150ms);
    EXPECT_EQ(FLog.Count(TConnectionEventKind::Lights), 3);
    EXPECT_TRUE(FLog.Last(TConnectionEventKind::Lights).Get<TLightsEvent>().Send);
}

// The GUI side applies the Show options: a row shows only what they let it,
// and a layout shows the connection's name again when Show Filename returns.
TEST(IndicatorRows, ShowOptionsDecideWhatTheRowShows) {
    TRecordingStrip strip;
    strip.SetOptions({.ShowProgressBar = false, .ShowLights = false, .ShowFilename = false});
    auto send = [&](TConnectionEventPayload payload) {
        strip.ConnectionEvent(TConnectionEvent{.Connection = 1, .Payload = std::move(payload)});
    };
    send(TOpenedEvent{});
    send(TNameEvent{"a.bin"});
    send(TProgressEvent{40});
    send(TLightsEvent{.Receive = true});
    EXPECT_EQ(strip.Count("ShowIndicatorName"), 0);
    EXPECT_EQ(strip.Count("SetProgressPosition"), 0);
    EXPECT_EQ(strip.Count("SetReceiveLight"), 0);

    strip.SetOptions({});  // all on: the name comes back with the layout
    auto layouts = strip.Figures().Layouts;
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1], TShowOptions{});
    send(TLightsEvent{.Receive = true});
    send(TLightsEvent{.Receive = true});
    EXPECT_EQ(strip.Count("SetReceiveLight"), 1);
    strip.SetOptions({.ShowLights = false});  // a lit light goes dark before it is hidden
    EXPECT_FALSE(strip.Figures().ReceiveLit);
    send(TClosedEvent{});
    EXPECT_EQ(strip.Alive(), 0);
}

// The Show options are the GUI side's: the rows are laid out again at once,
// and with Show Lights off no light changes reach them any more. Decode
// goes to the live relay, which takes it at its next pass.
TEST(RelayShowOptions, ShowOptionsActOnTheRowsAndDecodeOnTheRelay) {
    const std::string block = "=ybegin size=3 name=a.bin\r\nklm\r\n=yend size=3\r\n";
    TRelayHarness relay(
        [&](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            if (s.ReadUntil("\r\n", 10s).empty()) return;
            s.SendAll("222 body\r\n");
            for (int i = 0; i < 100; ++i) s.SendAll("line\r\n");
            s.SendAll(block + ".\r\n");
            s.ReadToClose();
        },
        TShowOptions{});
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

    const TShowOptions dark{.ShowProgressBar = false, .ShowLights = false};
    relay.Gui().Run([&] { relay.Strip().SetOptions(dark); });
    relay.SetTranscodeOptions({.Decode = false});
    auto layouts = relay.Strip().Figures().Layouts;
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1], dark);
    // The idle relay wakes for the options before it reads this command, so
    // they hold for its reply.
    client.SendAll("BODY 1\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"), [&] {
        std::string text = "222 body\r\n";
        for (int i = 0; i < 100; ++i) text += "line\r\n";
        return text + block + ".\r\n";  // the block as it came
    }());
    EXPECT_EQ(relay.Strip().Count("SetReceiveLight"), lightChanges);
    EXPECT_EQ(relay.Strip().Count("SetSendLight"), 0);
}

}  // namespace
}  // namespace varnel::test
