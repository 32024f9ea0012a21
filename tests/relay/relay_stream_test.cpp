// What passes through a connection, byte for byte, in both directions.

#include <gtest/gtest.h>

#include <numeric>
#include <future>
#include <random>

#include "relay_fixture.h"

namespace varnel::test {
namespace {

const std::string kGreeting = "200 news.loopback ready\r\n";

TEST(RelayStream, GreetingArrivesBeforeAnyCommand) {
    TRelayHarness relay([](TPeerSocket& s) {
        s.SendAll(kGreeting);
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadUntil("\r\n"), kGreeting);
}

// A reply cut into reads at awkward places still reaches the newsreader
// whole, each line once.
struct TSplitCase {
    const char* Name;
    std::vector<std::size_t> Cuts;
};

class RelayReplySplit : public testing::TestWithParam<TSplitCase> {};

const std::string kReply = "211 3 1 3 alt.test\r\nline two\r\n\r\n.\r\n";

TEST_P(RelayReplySplit, ReachesNewsreaderWhole) {
    const TSplitCase& split = GetParam();
    TRelayHarness relay([&](TPeerSocket& s) {
        SendInPieces(s, kReply, split.Cuts);
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadUntil(".\r\n"), kReply);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, RelayReplySplit,
    testing::Values(TSplitCase{"BetweenCrAndLf", {19}}, TSplitCase{"MidLine", {5, 25}},
                    TSplitCase{"RightAfterLineEnd", {20}}, TSplitCase{"EmptyLineAlone", {30, 32}},
                    TSplitCase{"EveryByteOfALineEnd", {18, 19, 20, 21}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RelayStream, CompleteLinesGoOutWhileTheLastWaitsForItsEnd) {
    std::promise<void> seen;
    auto seenFuture = seen.get_future();
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll("100 first\r\nsecond li");
        seenFuture.wait_for(5s);
        s.SendAll("ne\r\n");
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadUntil("\r\n"), "100 first\r\n");
    EXPECT_TRUE(client.Silent(50ms));
    seen.set_value();
    EXPECT_EQ(client.ReadUntil("\r\n"), "second line\r\n");
}

TEST(RelayStream, LastLineWithoutLineEndIsDroppedAtClose) {
    TRelayHarness relay([](TPeerSocket& s) { s.SendAll("200 hi\r\nno end here"); });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadToClose(), "200 hi\r\n");
}

TEST(RelayStream, EveryByteValueReachesTheServerInOrder) {
    std::string sent(3 * 256 * 1024, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);  // all values, NUL first
    std::promise<std::string> received;
    TRelayHarness relay([&](TPeerSocket& s) { received.set_value(s.ReadExactly(sent.size(), 10s)); });
    TPeerSocket client = relay.Connect();
    // Sent at once, while the relay may still be connecting.
    ASSERT_TRUE(client.SendAll(sent));
    auto got = received.get_future();
    ASSERT_EQ(got.wait_for(15s), std::future_status::ready);
    EXPECT_TRUE(got.get() == sent);
}

TEST(RelayStream, BytesSentWhileConnectingWaitAndArriveInOrder) {
    std::promise<void> accepted;
    auto acceptedFuture = accepted.get_future();
    std::promise<std::string> received;
    TRelayHarness relay([&](TPeerSocket& s) {
        acceptedFuture.wait_for(5s);
        received.set_value(s.ReadExactly(22));
    });
    TPeerSocket client = relay.Connect();
    client.SendAll("GROUP a\r\n");
    client.SendAll(std::string("ARTICLE 1\r\n\0x", 13));
    accepted.set_value();
    EXPECT_EQ(received.get_future().get(), std::string("GROUP a\r\nARTICLE 1\r\n\0x", 22));
}

// A newsreader that sends far faster than the server takes: the relay
// holds at most about a megabyte, TCP holds back the rest, and the server
// still gets every byte in order.
TEST(RelayStream, RequestBufferIsBoundedAndLosesNothing) {
    const std::size_t total = 48u << 20;  // more than every socket buffer on the way together
    std::string sent(total, '\0');
    for (std::size_t i = 0; i < total; ++i) sent[i] = static_cast<char>((i * 131) >> 3);
    std::promise<void> startReading;
    auto startFuture = startReading.get_future();
    std::promise<std::string> received;
    TRelayHarness relay([&](TPeerSocket& s) {
        startFuture.wait_for(10s);
        received.set_value(s.ReadExactly(total, 20s));
    });
    TPeerSocket client = relay.Connect();
    std::atomic<bool> sendDone{false};
    std::thread sender([&] {
        client.SendAll(sent);
        sendDone = true;
    });

    std::size_t largest = 0;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(10ms);
        relay.Gui().Run([&] {
            relay.Proxy().ForEachRelay([&](TClientThread& r) { largest = std::max(largest, r.RequestBytesWaiting()); });
        });
    }
    EXPECT_FALSE(sendDone) << "the newsreader was never held back";
    EXPECT_GE(largest, 1u << 20);
    EXPECT_LT(largest, (1u << 20) + 4096 + 1);
    startReading.set_value();
    auto got = received.get_future();
    ASSERT_EQ(got.wait_for(30s), std::future_status::ready);
    sender.join();
    EXPECT_TRUE(got.get() == sent);
}

}  // namespace
}  // namespace varnel::test
