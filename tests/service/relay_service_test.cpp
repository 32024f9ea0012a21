// The relay service against a loopback news server: this thread is the
// service's GUI thread, serving its hand-off while it waits for events.
#include "service/relay_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "relay/connect_failure.h"
#include "relay/relay_constants.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

// Remembers every event, in order.
class TRecordingSink final : public TConnectionEventSink {
public:
    void ConnectionEvent(const TConnectionEvent& event) override { Events.push_back(event); }
    int Count(TConnectionEventKind kind) const {
        int count = 0;
        for (const TConnectionEvent& event : Events) count += event.Kind() == kind ? 1 : 0;
        return count;
    }
    std::vector<TConnectionEvent> Events;
};

// Rows that only count themselves and the Show options they were laid out with.
class TCountingStrip final : public TIndicatorStrip {
public:
    std::unique_ptr<TIndicatorRow> CreateIndicator() override { return std::make_unique<TRow>(*this); }
    int Alive = 0;
    std::vector<TShowOptions> Layouts;

private:
    class TRow final : public TIndicatorRow {
    public:
        explicit TRow(TCountingStrip& strip) : FStrip(strip) { ++FStrip.Alive; }
        ~TRow() override { --FStrip.Alive; }
        TRow(const TRow&) = delete;
        TRow& operator=(const TRow&) = delete;
        void LayoutIndicator(const TShowOptions& options, const TByteString&) override {
            FStrip.Layouts.push_back(options);
        }
        void ShowIndicatorName(const TByteString&) override {}
        void ClearIndicatorName() override {}
        void SetProgressPosition(int) override {}
        void SetSendLight(bool) override {}
        void SetReceiveLight(bool) override {}
        void ShowBlockCheck(const TBlockCheck&) override {}

    private:
        TCountingStrip& FStrip;
    };
};

// Greets, then answers every BODY with the same single-part yEnc article.
void ArticleServer(TPeerSocket& s) {
    const std::vector<TArticle> post = YEncPost("abc", "a.bin", 1);
    std::string body = "222 0 <a@example>\r\n";
    for (const std::string& line : post.front()) body += line + "\r\n";
    s.SendAll("200 ready\r\n");
    for (;;) {
        const std::string line = s.ReadUntil("\r\n", 30s);
        if (line.empty() || line.back() != '\n') return;
        if (line.rfind("BODY", 0) == 0) s.SendAll(body);
    }
}

class RelayServiceTest : public ::testing::Test {
protected:
    RelayServiceTest() : FServer(ArticleServer), FService(&FStrip) { FService.Subscribe(FEvents); }

    // The stored settings a start would have: the loopback server, any free
    // local port, Run Locally on.
    TStoredSettings Settings() const {
        TStoredSettings settings;
        settings.AddressText = "127.0.0.1";
        settings.RemotePort = FServer.Port();
        settings.LocalPort = 0;
        settings.Options[TOption::RunLocally] = true;
        return settings;
    }
    // Serves the hand-off until done() holds; false after 5 s.
    bool Serve(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        FService.Handoff().WaitServing([&] { return done() || std::chrono::steady_clock::now() > deadline; },
                                       10ms);
        return done();
    }
    TPeerSocket Connect() { return TPeerSocket::Connect(FService.ListeningPort()); }
    // One BODY through the relay, up to its "." line.
    std::string Body(TPeerSocket& client) {
        client.SendAll("BODY <a@example>\r\n");
        return client.ReadUntil("\r\n.\r\n");
    }

    TLoopbackNewsServer FServer;
    TCountingStrip FStrip;
    TRecordingSink FEvents;
    TRelayService FService;  // last: it goes first
};

TEST_F(RelayServiceTest, StartsRelaysAndStopEndsEveryConnectionAndItsRow) {
    FService.Start(Settings());
    ASSERT_TRUE(FService.Listening());
    EXPECT_EQ(FService.ListeningAddress(), "127.0.0.1");
    EXPECT_EQ(FService.NewsreaderAddress(), "127.0.0.1");
    EXPECT_EQ(FService.ConnectionSettings().RemotePort, FServer.Port());
    TPeerSocket client = Connect();
    EXPECT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    ASSERT_TRUE(Serve([&] { return FEvents.Count(TConnectionEventKind::Opened) == 1; }));
    EXPECT_EQ(FStrip.Alive, 1);
    EXPECT_EQ(FService.OpenConnectionCount(), 1);

    FService.Stop();
    EXPECT_FALSE(FService.Listening());
    EXPECT_EQ(FEvents.Count(TConnectionEventKind::Closed), 1);  // delivered before Stop returned
    EXPECT_EQ(FStrip.Alive, 0);
    bool timedOut = true;
    client.ReadToClose(5s, &timedOut);
    EXPECT_FALSE(timedOut);
}

TEST_F(RelayServiceTest, AStartWithoutAServerIsRefused) {
    TStoredSettings settings = Settings();
    settings.AddressText.clear();
    try {
        FService.Start(settings);
        FAIL() << "started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No server to connect to");
    }
    EXPECT_FALSE(FService.Listening());
}

// Decode off reaches a connection already relaying: its next article passes
// unchanged; the Show options lay its row out again at once.
TEST_F(RelayServiceTest, OptionsReachLiveConnections) {
    FService.Start(Settings());
    TPeerSocket client = Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    EXPECT_NE(Body(client).find("begin 644 a.bin"), std::string::npos);

    FService.SetTranscodeOptions({.Decode = false, .CheckCrc = true});
    const std::string passed = Body(client);
    EXPECT_NE(passed.find("=ybegin"), std::string::npos) << passed;
    EXPECT_EQ(passed.find("begin 644"), std::string::npos) << passed;

    ASSERT_TRUE(Serve([&] { return FStrip.Alive == 1; }));
    FService.SetShowOptions({.ShowProgressBar = false, .ShowLights = true, .ShowFilename = false});
    ASSERT_FALSE(FStrip.Layouts.empty());
    const TShowOptions& laid = FStrip.Layouts.back();
    EXPECT_FALSE(laid.ShowProgressBar);
    EXPECT_TRUE(laid.ShowLights);
    EXPECT_FALSE(laid.ShowFilename);

    FService.SetTranscodeOptions({.Decode = true, .CheckCrc = true});
    EXPECT_NE(Body(client).find("begin 644 a.bin"), std::string::npos);
}

// The listener's notice comes as an event on the same way as the
// connections' events, from no connection.
TEST_F(RelayServiceTest, ANewsreaderTurnedAwayIsAnEvent) {
    FService.Start(Settings());
    std::vector<TPeerSocket> clients;
    clients.reserve(kConnectionLimit);
    for (int i = 0; i < kConnectionLimit; ++i) {
        clients.push_back(Connect());
        ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 ready\r\n") << "connection " << i;
    }
    TPeerSocket eleventh = Connect();
    EXPECT_EQ(eleventh.ReadToClose(), TooManyConnectionsLine());
    ASSERT_TRUE(Serve([&] { return FEvents.Count(TConnectionEventKind::TurnedAway) == 1; }));
    for (const TConnectionEvent& event : FEvents.Events) {
        if (event.Kind() == TConnectionEventKind::TurnedAway) {
            EXPECT_EQ(event.Connection, 0);
        }
    }
    EXPECT_EQ(FService.OpenConnectionCount(), kConnectionLimit);
}

}  // namespace
}  // namespace varnel::test
