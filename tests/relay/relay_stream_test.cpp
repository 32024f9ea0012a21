// What passes through a connection, byte for byte, in both directions.

#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <random>

#include "relay_fixture.h"
#include "transcode/reply_transcoder.h"
#include "yenc_writer.h"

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

const std::string kReply = "211 3 1 3 alt.test\r\nline two\r\n\r\n.\r\n";
// Only CR LF ends a line: a lone LF or CR stays inside it, wherever a read ends.
const std::string kLoneBreaks = "100 a\nb\rc\r\r\n\nd\r\n.\r\n";

// A reply cut into reads at awkward places still reaches the newsreader
// whole, each line once. The transcoder's tests cut these replies at every
// byte; these few go through real sockets.
struct TSplitCase {
    const char* Name;
    std::vector<std::size_t> Cuts;
    std::string Reply = kReply;
};

class RelayReplySplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(RelayReplySplit, ReachesNewsreaderWhole) {
    const TSplitCase& split = GetParam();
    TRelayHarness relay([&](TPeerSocket& s) {
        SendInPieces(s, split.Reply, split.Cuts);
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"), split.Reply);
}

INSTANTIATE_TEST_SUITE_P(Cuts, RelayReplySplit,
                         testing::Values(TSplitCase{"BetweenCrAndLf", {19}}, TSplitCase{"MidLine", {5, 25}},
                                         TSplitCase{"EveryByteOfALineEnd", {18, 19, 20, 21}},
                                         TSplitCase{"LoneCrEndsARead", {8}, kLoneBreaks},
                                         TSplitCase{"LineEndAfterDoubleCr", {11}, kLoneBreaks}),
                         [](const auto& named) { return std::string(named.param.Name); });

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
    // The relay read the unfinished line with the first, in the server's one
    // send; a whole pass later it still holds it.
    ASSERT_TRUE(relay.PassAfterNow());
    EXPECT_TRUE(client.Silent(0ms));
    seen.set_value();
    EXPECT_EQ(client.ReadUntil("\r\n"), "second line\r\n");
}

// A read that fills the whole buffer makes the relay read again before it
// waits; with nothing behind it, the relay must still wait and pass on the
// next command instead of stalling.
TEST(RelayStream, ReplyFillingExactlyOneReadIsFollowedByTheNextExchange) {
    std::string greeting = "200 ";
    greeting += std::string(kServerReadSize - greeting.size() - 2, 'g') + "\r\n";
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll(greeting);
        if (s.ReadUntil("\r\n") == "QUIT\r\n") s.SendAll("205 bye\r\n");
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadExactly(kServerReadSize), greeting);
    ASSERT_TRUE(client.SendAll("QUIT\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "205 bye\r\n");
}

TEST(RelayStream, LastLineWithoutLineEndIsDroppedAtClose) {
    TRelayHarness relay([](TPeerSocket& s) { s.SendAll("200 hi\r\nno end here"); });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadToClose(), "200 hi\r\n");
}

// Lines far past the transcoder's bound, through the real relay: outside a
// block one passes unchanged, inside one a data line decodes as a whole line
// would. Their peak memory is measured by bench/relay's memory benchmark.
TEST(RelayStream, LongLineOutsideBlockPassesUnchanged) {
    std::string line(3 * 1024 * 1024, 'A');
    for (std::size_t i = 0; i < line.size(); i += 1000) line[i] = i % 3000 == 0 ? '\r' : '\n';
    const std::string reply = "200 " + line + "\r\n.\r\n";
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll(reply);
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    EXPECT_TRUE(client.ReadUntil("\r\n.\r\n", 20s) == reply);
}

TEST(RelayStream, LongDataLineInsideBlockDecodesAsAWholeLine) {
    std::string file(2 * 1024 * 1024 + 3, '\0');
    std::mt19937 random(9);
    for (auto& b : file) b = static_cast<char>(random());
    file[0] = static_cast<char>('.' - 42);  // the data line starts with the server's doubled dot
    std::vector<std::string> lines{"222 0 <a@b> body", ""};
    const auto article = YEncPost(file, "long.bin", 1, file.size() * 2);
    lines.insert(lines.end(), article.front().begin(), article.front().end());
    std::string reply;
    for (const auto& line : lines) reply += line + "\r\n";
    TNullTranscodeIndicator indicator;
    TReplyTranscoder wholeLines(indicator);
    std::string expected;
    for (const auto& line : lines) wholeLines.TranscodeLine(line, expected);

    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll(reply);
        s.ReadToClose();
    });
    TPeerSocket client = relay.Connect();
    const std::string got = client.ReadUntil("\r\n.\r\n", 20s);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "decoded text differs";
}

// Every byte value, in lines that are all there is to a command line but
// blanks: a line of blanks alone is no command, and is not sent on.
TEST(RelayStream, EveryByteValueReachesTheServerInOrder) {
    std::string sent(3 * 256 * 1024, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);  // all values, NUL first
        if (i > 0 && sent[i - 1] == '\n' &&
            std::string_view(" \t\r\v\f\n").find(sent[i]) != std::string_view::npos)
            sent[i] = 'x';
    }
    std::promise<std::string> received;
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll(kGreeting);
        received.set_value(s.ReadExactly(sent.size(), 10s));
    });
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
        s.SendAll(kGreeting);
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
        s.SendAll(kGreeting);
        startFuture.wait_for(60s);  // until the test has seen the newsreader held back
        received.set_value(s.ReadExactly(total, 20s));
    });
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), kGreeting);  // the relay reads the newsreader from now on
    std::atomic<bool> sendDone{false};
    std::thread sender([&] {
        client.SendAll(sent);
        sendDone = true;
    });

    // Until the relay holds a full buffer and a whole pass of it, with the
    // newsreader's bytes waiting all along, takes nothing more.
    bool still = false;
    TRelayHarness::THeld held;
    for (int round = 0; round < 1000 && !still && !sendDone; ++round) {
        held = relay.Held();
        ASSERT_TRUE(relay.PassAfterNow());
        still = held.Requests >= kRequestBufferLimit && relay.Held() == held && UnsentBytes(client.Fd()) > 0;
    }
    EXPECT_TRUE(still) << "the relay never stopped reading the newsreader";
    EXPECT_FALSE(sendDone) << "the newsreader was never held back";
    EXPECT_LT(held.Requests,
              kRequestBufferLimit + kNewsreaderReadSize + 1);  // one read past the limit at most
    startReading.set_value();
    auto got = received.get_future();
    ASSERT_EQ(got.wait_for(30s), std::future_status::ready);
    sender.join();
    EXPECT_TRUE(got.get() == sent);
}

}  // namespace
}  // namespace varnel::test
