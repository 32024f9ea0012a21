// What the relays tell the activity log, through the real listener and a
// loopback news server; this thread plays the GUI thread.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "relay/listener.h"
#include "service/activity_text.h"
#include "service/gui_handoff.h"

namespace varnel::test {
namespace {

// " in 0.00 s (5.1 MB/s)" becomes " in T s".
std::string WithoutTiming(std::string line) {
    const std::size_t in = line.find(" in ");
    if (in == std::string::npos) return line;
    std::size_t end = line.find(" s", in + 4);
    if (end == std::string::npos) return line;
    end += 2;
    if (line.compare(end, 2, " (") == 0) end = line.find(')', end) + 1;
    return line.replace(in, end - in, " in T s");
}

// Takes the events the activity log takes, as their lines.
class TRecordingSink final : public TConnectionEventSink {
public:
    // An article's time and rate differ from run to run: "in T s" stands for them.
    void ConnectionEvent(const TConnectionEvent& event) override {
        if (event.Kind() == TConnectionEventKind::Bytes) {
            FromServer += event.Get<TBytesEvent>().FromServer;
            ToNewsreader += event.Get<TBytesEvent>().ToNewsreader;
        }
        if (HasLogLine(event)) Lines.push_back(WithoutTiming(ActivityText(event)));
    }
    bool Closed() const { return !Lines.empty() && Lines.back().starts_with("Connection 1 closed"); }

    std::vector<std::string> Lines;
    std::int64_t FromServer = 0;
    std::int64_t ToNewsreader = 0;
};

std::string Sample() {
    std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/00000005.ntx", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TReportCase {
    std::string Name;
    std::string Reply;  // after the greeting, to the newsreader's first command
    std::vector<std::string> Lines;
};

void PrintTo(const TReportCase& c, std::ostream* os) {
    *os << c.Name;
}

class ActivityReports : public ::testing::TestWithParam<TReportCase> {};

TEST_P(ActivityReports, ConnectionAndBlocksInOrderWithTheBytesMoved) {
    const auto& c = GetParam();
    const std::string greeting = "200 ready\r\n";
    TLoopbackNewsServer server([&](TPeerSocket& s) {
        s.SendAll(greeting);
        if (s.ReadUntil("\r\n", 10s).empty()) return;
        s.SendAll(c.Reply);
        s.ReadToClose(10s);
    });
    TGuiHandoff handoff;
    TTranscodeSnapshot options;
    TRecordingSink sink;
    TListener listener(handoff, &sink, options);
    listener.SetConnectionSettings({"127.0.0.1", server.Port(), 0});
    listener.StartListening(0, true);
    std::string received;
    {
        TPeerSocket client = TPeerSocket::Connect(listener.ListeningPort());
        received = client.ReadUntil("\r\n");
        client.SendAll("ARTICLE 1\r\n");
        // The reply's end shows it has all gone through.
        received += client.ReadUntil("\r\n.\r\n", 5s);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    handoff.WaitServing([&] { return sink.Closed() || std::chrono::steady_clock::now() > deadline; });
    listener.StopListening();
    EXPECT_EQ(sink.Lines, c.Lines);
    EXPECT_EQ(sink.FromServer, static_cast<std::int64_t>(greeting.size() + c.Reply.size()));
    EXPECT_EQ(sink.ToNewsreader, static_cast<std::int64_t>(received.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Relays, ActivityReports,
    ::testing::Values(
        TReportCase{"IntactSample",
                    "220 1 <a@b> article\r\n" + Sample() + ".\r\n",
                    {"Connection 1 opened",
                     "Connection 1: ARTICLE <a@b>: 983 bytes in T s, testfile.txt decoded, CRC ok",
                     "Connection 1 closed"}},
        TReportCase{"TwoBlocksOneDamaged",
                    "220 1 <a@b> article\r\n=ybegin size=3 name=a.bin\r\nklm\r\n=yend size=3 crc32=" +
                        std::string("5e6f7a8b") + "\r\n=ybegin size=3 name=b.bin\r\nklm\r\n.\r\n",
                    // The first block goes on the article's line, a second has its own.
                    {"Connection 1 opened", "Connection 1: b.bin: incomplete",
                     "Connection 1: ARTICLE <a@b>: 117 bytes in T s, a.bin decoded, CRC mismatch: expected "
                     "5e6f7a8b, got a3830348",
                     "Connection 1 closed"}},
        // A bad number is reported like a failed check, and the block goes
        // on without it: the CRC still checks.
        TReportCase{"BadNumberIsReportedAndTheReplyGoesOn",
                    "220 1 <a@b> article\r\n=ybegin size=12a name=a.bin\r\nklm\r\n=yend size=3 crc32=" +
                        std::string("a3830348") + "\r\n.\r\n",
                    {"Connection 1 opened", "Connection 1: a.bin: bad yEnc value size=12a (ignored)",
                     "Connection 1: ARTICLE <a@b>: 87 bytes in T s, a.bin decoded, CRC ok, size not checked",
                     "Connection 1 closed"}}),
    [](const auto& named) { return named.param.Name; });

TEST(ActivityReports, UnreachableServerClosesWithTheReason) {
    int unused = 0;
    {
        TLoopbackNewsServer gone([](TPeerSocket&) {});
        unused = gone.Port();
    }
    TGuiHandoff handoff;
    TTranscodeSnapshot options;
    TRecordingSink sink;
    TListener listener(handoff, &sink, options);
    listener.SetConnectionSettings({"127.0.0.1", unused, 0});
    listener.StartListening(0, true);
    TPeerSocket client = TPeerSocket::Connect(listener.ListeningPort());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    handoff.WaitServing([&] { return sink.Closed() || std::chrono::steady_clock::now() > deadline; });
    listener.StopListening();
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"Connection 1 opened", "Connection 1 closed: 127.0.0.1:" +
                                                                               std::to_string(unused) +
                                                                               ": connection refused"}));
}

}  // namespace
}  // namespace varnel::test
