// Who gets one of the ten places: a burst of newsreaders all answered at
// once, idle connections giving way to a newcomer, and newsreaders met
// with every descriptor in use.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <vector>

#include "relay/connect_failure.h"
#include "relay/socket.h"
#include "relay_fixture.h"

namespace varnel::test {
namespace {

// A listener whose idle connections give way after a short time.
class TGiveWayRelay {
public:
    explicit TGiveWayRelay(TLoopbackNewsServer::TScript script) : FServer(std::move(script)) {
        TConnectionSettings settings{"127.0.0.1", FServer.Port(), 0};
        settings.GiveWayIdle = kIdle;
        FRelay = std::make_unique<TRelayHarness>(settings);
    }
    static constexpr std::chrono::milliseconds kIdle{300};
    TRelayHarness& Relay() { return *FRelay; }

private:
    TLoopbackNewsServer FServer;
    std::unique_ptr<TRelayHarness> FRelay;
};

// Twenty newsreaders connecting at once: with a queue of five the kernel
// dropped the rest, and they waited for their connect to be sent again (a
// second, then three) before even the 400 line came.
TEST(RelayPlaces, BurstOfTwentyIsAnsweredAtOnce) {
    TRelayHarness relay([](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        s.ReadToClose(10s);
    });
    constexpr int kBurst = 20;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(relay.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<TPeerSocket> clients;
        std::vector<pollfd> waiting;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i) {
            clients.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            const int result =
                ::connect(clients.back().Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
            ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << std::strerror(errno);
            waiting.push_back({clients.back().Fd(), POLLIN, 0});
        }
        // A dropped connect is sent again after a second at the earliest.
        const auto deadline = start + 900ms;
        int greeted = 0;
        int turnedAway = 0;
        for (int answered = 0; answered < kBurst;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ASSERT_GT(left.count(), 0) << answered << " of " << kBurst << " answered in time";
            ASSERT_GE(::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())), 0);
            for (pollfd& one : waiting) {
                if (one.fd < 0 || one.revents == 0) continue;
                char first[4] = {};
                ASSERT_EQ(::recv(one.fd, first, 3, 0), 3);
                const std::string code(first);
                greeted += code == "200";
                turnedAway += code == "400";
                one.fd = -1;
                ++answered;
            }
        }
        EXPECT_EQ(greeted, kConnectionLimit);
        EXPECT_EQ(turnedAway, kBurst - kConnectionLimit);
        clients.clear();
        ASSERT_TRUE(relay.WaitRows(0));
        for (int wait = 0; wait < 500 && relay.Listener().OpenConnectionCount() > 0; ++wait)
            std::this_thread::sleep_for(10ms);
    }
}

// Ten connections that say nothing: the eleventh newsreader takes the place
// of the one idle longest, and the log says why that one closed. One with a
// reply still owed is never chosen, however long it has waited.
TEST(RelayPlaces, IdleConnectionGivesWayToANewcomer) {
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    TGiveWayRelay setup([answered](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        for (;;) {
            const std::string line = s.ReadUntil("\r\n", 30s);
            if (line.empty() || line.back() != '\n') return;
            if (line == "SLOW\r\n") answered.wait_for(20s);
            s.SendAll("111 " + line);
        }
    });
    TRelayHarness& relay = setup.Relay();
    std::vector<TPeerSocket> clients;
    for (int i = 0; i < kConnectionLimit; ++i) {
        clients.push_back(relay.Connect());
        ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 ready\r\n") << "connection " << i;
    }
    // The first waits for its reply; the second was idle next longest.
    clients[0].SendAll("SLOW\r\n");
    clients[2].SendAll("DATE\r\n");
    ASSERT_EQ(clients[2].ReadUntil("\r\n"), "111 DATE\r\n");
    std::this_thread::sleep_for(TGiveWayRelay::kIdle + 100ms);

    TPeerSocket newcomer = relay.Connect();
    EXPECT_EQ(newcomer.ReadUntil("\r\n"), "200 ready\r\n");
    EXPECT_TRUE(clients[1].ClosedWithoutBytes()) << "the one idle longest makes room";
    newcomer.SendAll("DATE\r\n");
    EXPECT_EQ(newcomer.ReadUntil("\r\n"), "111 DATE\r\n");
    answer.set_value();
    EXPECT_EQ(clients[0].ReadUntil("\r\n"), "111 SLOW\r\n") << "a connection owed a reply stays";
    ASSERT_TRUE(relay.WaitRows(kConnectionLimit));
    const auto reasons = relay.Strip().Figures().CloseReasons;
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].rfind("idle for ", 0), 0u) << reasons[0];
    EXPECT_NE(reasons[0].find("; its place went to a newsreader that found all 10 taken"), std::string::npos)
        << reasons[0];
    // The row goes with the close's event; the entry a moment later, with
    // its thread's last act.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (relay.Listener().OpenConnectionCount() != kConnectionLimit &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(relay.Listener().OpenConnectionCount(), kConnectionLimit);
}

// Every descriptor in use: the newsreader is still accepted, with the one
// kept in reserve, and told why; the user hears of it; once descriptors come
// free the next is served.
TEST(RelayPlaces, NewsreaderMetWithEveryDescriptorInUseIsTold) {
    TRelayHarness relay(GreetThenAnswer);
    // UBSan checks each dynamic type the first time it meets it, and that
    // check needs descriptors of its own: a notice sent while there are some
    // lets it meet the listener's notice and its delivery beforehand.
    relay.Listener().AssumePeerAddress("203.0.113.5");
    EXPECT_TRUE(relay.Connect().ClosedWithoutBytes());
    relay.Gui().Run([] {});
    relay.Listener().AssumePeerAddress("");
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spare, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount()) + 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken{spare};
    for (int fd; (fd = ::dup(spare)) >= 0;) taken.push_back(fd);
    const int exhausted = errno;
    ::close(taken.back());  // one left: the newsreader's own socket
    taken.pop_back();
    std::string got;
    {
        TPeerSocket client = relay.Connect();
        got = client.Fd() >= 0 ? client.ReadToClose() : "no socket for the newsreader";
    }
    for (int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(exhausted, EMFILE);
    EXPECT_EQ(got, CannotServeLine("too many open files"));
    EXPECT_EQ(relay.TurnedAway(), std::vector<std::string>{"Connection turned away: too many open files"});
    TPeerSocket next = relay.Connect();
    EXPECT_EQ(next.ReadUntil("\r\n"), "200 ready\r\n");
}

// Newsreaders that half-close after a large request and then stop reading
// hold no slot, but a thread and a connection at the provider each while
// their replies wait. A reply under way is never cut short, so past the
// bound a newcomer is turned away, and served once one of them finishes.
TEST(RelayPlaces, DrainingConnectionsAreBoundedWithoutCuttingAReply) {
    const std::string line(60000, 'x');
    constexpr int kLines = 600;  // 36 MB each, far more than the way holds
    TRelayHarness relay([&line](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        if (s.ReadUntil("\r\n", 10s) != "BODY 1\r\n") return;
        s.SendAll("222 1 <big@test>\r\n");
        for (int i = 0; i < kLines; ++i)
            if (!s.SendAll(line + "\r\n")) return;
        s.SendAll(".\r\n");
        s.ReadToClose(30s);
    });
    std::vector<TPeerSocket> downloads;
    for (int i = 0; i < kDrainingLimit; ++i) {
        downloads.push_back(relay.Connect());
        ASSERT_EQ(downloads.back().ReadUntil("\r\n"), "200 ready\r\n") << "download " << i;
        downloads.back().SendAll("BODY 1\r\n");
        downloads.back().ShutdownWrite();
        ASSERT_EQ(downloads.back().ReadUntil("\r\n"), "222 1 <big@test>\r\n") << "download " << i;
    }
    TPeerSocket turnedAway = relay.Connect();
    EXPECT_EQ(turnedAway.ReadToClose(), TooManyConnectionsLine());

    EXPECT_EQ(downloads.front().DrainToClose(60s), static_cast<std::size_t>(kLines) * (line.size() + 2) + 3);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (relay.Listener().OpenConnectionCount() >= kDrainingLimit &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    TPeerSocket next = relay.Connect();
    EXPECT_EQ(next.ReadUntil("\r\n"), "200 ready\r\n");
}

TEST(RelayPlaces, OpenFileLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, static_cast<rlim_t>(OpenDescriptorCount()) + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(RaiseOpenFileLimit(), 0);
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    EXPECT_EQ(raised.rlim_max, saved.rlim_max);
}

}  // namespace
}  // namespace varnel::test
