// The relay gathers what the server sends over several reads and hands it
// to the newsreader in one send. A server that pauses must still get
// everything it sent so far to the newsreader, through plain TCP and TLS
// alike, and a newsreader that reads slowly must hold the server back
// instead of letting the relay pile the text up.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <ostream>
#include <random>
#include <thread>

#include "relay/relay_constants.h"
#include "relay_fixture.h"
#include "tls_peer.h"
#include "tls_setup.h"
#include "transcode/reply_transcoder.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

const std::string kGreeting = "200 news.loopback ready\r\n";

// Numbered text lines of about 100 bytes, exactly `bytes` long in all; the
// last line is cut short to fit.
std::string TextLines(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text +=
            std::to_string(i) + "\tRe: a subject of ordinary length\tposter@example.net\t<id@example>\r\n";
    text.resize(bytes);
    return text;
}

// A single-part yEnc body of random bytes, with the "." that ends the article.
std::string YencBody(std::size_t fileBytes, unsigned seed) {
    std::string file(fileBytes, '\0');
    std::mt19937 random(seed);
    for (auto& b : file) b = static_cast<char>(random());
    const auto post = YEncPost(file, "batch.bin", 1);
    std::string body;
    for (const auto& line : post.front()) body += line + "\r\n";
    return body;
}

// The text a newsreader gets for reply up to each cut, fed whole piece by piece.
std::vector<std::string> Expected(const std::string& first, const std::string& rest) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder transcoder(indicator);
    std::vector<std::string> texts(2);
    transcoder.Feed(first, texts[0]);
    transcoder.Feed(rest, texts[1]);
    return texts;
}

struct TPauseCase {
    const char* Name;
    bool Tls;
    std::string First;  // sent before the pause
    std::string Rest;   // sent once the newsreader has the text of First
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TPauseCase& c, std::ostream* out) {
    *out << (c.Tls ? "Tls_" : "Plain_") << c.Name;
}

std::vector<TPauseCase> PauseCases() {
    const std::string yenc = YencBody(300 * 1024, 15);
    const std::size_t middle = yenc.find("\r\n", yenc.size() / 2) + 2;
    std::vector<TPauseCase> cases;
    for (bool tls : {false, true}) {
        cases.push_back({"PartialLineAfterAWholeOne", tls, "100 first\r\nsecond li", "ne\r\n.\r\n"});
        // The read fills the buffer, so the relay reads again instead of
        // waiting, and finds nothing: it must send before it waits.
        cases.push_back({"ExactlyOneRead", tls, TextLines(kServerReadSize - 2) + "\r\n", ".\r\n"});
        cases.push_back({"PastTheBatchLimit", tls, TextLines(2 * kReplyBatchLimit + 1234), "\r\n.\r\n"});
        cases.push_back(
            {"InsideAYencBlock", tls, "222 0 <b@t> body\r\n" + yenc.substr(0, middle), yenc.substr(middle)});
    }
    return cases;
}

class RelayServerPause : public testing::TestWithParam<TPauseCase> {};

// The server sends First and waits until the newsreader has all its text
// before it sends the rest: without that text, both wait for ever (here:
// until the generous time-outs end the test with a failure).
TEST_P(RelayServerPause, NewsreaderGetsEverythingSentSoFar) {
    const TPauseCase& c = GetParam();
    const std::vector<std::string> expected = Expected(c.First, c.Rest);
    ASSERT_FALSE(expected[0].empty());
    auto seen = std::make_shared<std::promise<void>>();
    std::shared_future<void> seenFuture = seen->get_future().share();
    TLoopbackNewsServer::TScript script = [&c, seenFuture](TPeerSocket& s) {
        s.SendAll(kGreeting);
        if (s.ReadUntil("\r\n", 10s).empty()) return;
        s.SendAll(c.First);
        seenFuture.wait_for(20s);
        s.SendAll(c.Rest);
        s.ReadToClose(20s);
    };
    std::unique_ptr<TTlsSetup> tls;
    std::unique_ptr<TTlsNewsServer> tlsServer;
    std::unique_ptr<TRelayHarness> relay;
    if (c.Tls) {
        tls = std::make_unique<TTlsSetup>();
        tlsServer = std::make_unique<TTlsNewsServer>(script, TTestCertificates::Get().Valid);
        relay = std::make_unique<TRelayHarness>(tls->Settings(tlsServer->Port()));
    } else {
        relay = std::make_unique<TRelayHarness>(script);
    }
    TPeerSocket client = relay->Connect();
    ASSERT_EQ(client.ReadUntil("\r\n", 10s), kGreeting);
    ASSERT_TRUE(client.SendAll("BODY\r\n"));
    const std::string beforePause = client.ReadExactly(expected[0].size(), 15s);
    seen->set_value();
    EXPECT_EQ(beforePause.size(), expected[0].size()) << "the text before the pause was held back";
    EXPECT_TRUE(beforePause == expected[0]) << "the text before the pause differs";
    const std::string afterPause = client.ReadExactly(expected[1].size(), 20s);
    EXPECT_TRUE(afterPause == expected[1]) << "the text after the pause differs";
}

INSTANTIATE_TEST_SUITE_P(Replies, RelayServerPause, testing::ValuesIn(PauseCases()), [](const auto& named) {
    return std::string(named.param.Tls ? "Tls_" : "Plain_") + named.param.Name;
});

// The relay sends with a blocking send: while the newsreader does not read,
// the relay stops reading the server, so the server is held back and the
// relay holds no more than its batch. The text, decoded to about 1.4 times
// the yEnc, then arrives whole to a newsreader taking small reads.
TEST(RelayBatch, SlowNewsreaderHoldsTheServerBackAndLosesNothing) {
    // More than every socket buffer on the way together, before and after the relay.
    const std::string reply = "222 0 <b@t> body\r\n" + YencBody(40u << 20, 16);
    const std::string expected = Expected(reply, "")[0];
    std::atomic<bool> sendDone{false};
    std::atomic<int> serverFd{-1};
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll(kGreeting);
        if (s.ReadUntil("\r\n", 10s).empty()) return;
        serverFd = s.Fd();
        s.SendAll(reply);
        sendDone = true;
        s.ReadToClose(30s);
    });
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n", 10s), kGreeting);
    ASSERT_TRUE(client.SendAll("BODY\r\n"));
    // Until the relay holds text it cannot send and a whole pass of it, with
    // the server's bytes waiting all along, takes nothing more.
    bool still = false;
    TRelayHarness::THeld held;
    for (int round = 0; round < 1000 && !still && !sendDone; ++round) {
        held = relay.Held();
        ASSERT_TRUE(relay.PassAfterNow());
        still = held.Replies > 0 && relay.Held() == held && serverFd >= 0 && UnsentBytes(serverFd) > 0;
    }
    EXPECT_TRUE(still) << "the relay never stopped reading the server";
    EXPECT_FALSE(sendDone) << "the relay took the whole reply while the newsreader read nothing";
    EXPECT_LE(held.Replies, kReplyBatchLimit) << "the relay held more than its batch";

    std::string got;
    char piece[1000];
    while (got.size() < (4u << 20)) {
        const ssize_t n = ::recv(client.Fd(), piece, sizeof piece, 0);
        if (n <= 0) break;
        got.append(piece, static_cast<std::size_t>(n));
    }
    got += client.ReadExactly(expected.size() - got.size(), 60s);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the decoded text differs";
}

}  // namespace
}  // namespace varnel::test
