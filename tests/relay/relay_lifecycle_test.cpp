// How connections begin and end: the limit, failures on either side, and
// stopping the listener with connections open.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "relay/socket.h"
#include "relay_fixture.h"

namespace varnel::test {
namespace {

void GreetThenEcho(TPeerSocket& s) {
    s.SendAll("200 ready\r\n");
    for (;;) {
        std::string line = s.ReadUntil("\r\n", 30s);
        if (line.empty() || line.back() != '\n') return;
        s.SendAll("> " + line);
    }
}

TEST(RelayLifecycle, EleventhConnectionIsToldWhyAndAClosedSlotServesTheNextAtOnce) {
    TRelayHarness relay(GreetThenEcho);
    std::vector<TPeerSocket> clients;
    for (int i = 0; i < kConnectionLimit; ++i) {
        clients.push_back(relay.Connect());
        ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 ready\r\n") << "connection " << i;
    }
    TPeerSocket eleventh = relay.Connect();
    bool timedOut = true;
    EXPECT_EQ(eleventh.ReadToClose(5s, &timedOut),
              "400 Varnel: too many connections (10 at most); close one and try again\r\n");
    EXPECT_FALSE(timedOut);
    ASSERT_TRUE(relay.WaitRows(kConnectionLimit));
    EXPECT_EQ(relay.Strip().Figures().Created, kConnectionLimit);  // no row for it
    EXPECT_EQ(relay.TurnedAway(),
              std::vector<std::string>{"Connection turned away: too many connections (10 at most)"});

    // Closed and reconnected at once, before its relay can have wound down.
    for (int round = 0; round < 20; ++round) {
        clients[static_cast<std::size_t>(round % kConnectionLimit)].Close();
        TPeerSocket next = relay.Connect();
        ASSERT_EQ(next.ReadUntil("\r\n"), "200 ready\r\n") << "round " << round;
        next.SendAll("DATE\r\n");
        EXPECT_EQ(next.ReadUntil("\r\n"), "> DATE\r\n");
        clients[static_cast<std::size_t>(round % kConnectionLimit)] = std::move(next);
    }
}

// The limit used to be counted over connections that arrived after the one
// being checked, so a burst could refuse one of the first ten.
TEST(RelayLifecycle, BurstServesTheFirstTenInArrivalOrder) {
    TRelayHarness relay(GreetThenEcho);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<TPeerSocket> clients;
        clients.reserve(kConnectionLimit + 2);
        for (int i = 0; i < kConnectionLimit + 2; ++i) clients.push_back(relay.Connect());
        for (int i = 0; i < kConnectionLimit; ++i)
            ASSERT_EQ(clients[static_cast<std::size_t>(i)].ReadUntil("\r\n"), "200 ready\r\n")
                << "connection " << i;
        for (std::size_t i = kConnectionLimit; i < clients.size(); ++i)
            EXPECT_EQ(clients[i].ReadToClose(), TooManyConnectionsLine()) << "connection " << i;
        clients.clear();
        ASSERT_TRUE(relay.WaitRows(0));
        // The entries leave the list just after their rows go.
        for (int wait = 0; wait < 500 && relay.Listener().OpenConnectionCount() > 0; ++wait)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(relay.Listener().OpenConnectionCount(), 0);
    }
}

TEST(RelayLifecycle, UnreachableServerGivesTheNewsreaderOneLineWhyAndRemovesTheRow) {
    const int port = UnusedPort();
    TRelayHarness relay(port);
    TPeerSocket client = relay.Connect();
    bool timedOut = false;
    EXPECT_EQ(client.ReadToClose(5s, &timedOut),
              "400 Varnel: 127.0.0.1:" + std::to_string(port) + ": connection refused\r\n");
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(relay.WaitRows(0));
    const auto figures = relay.Strip().Figures();
    EXPECT_EQ(figures.Created, 1);
    ASSERT_EQ(figures.Failures.size(), 1u);
    EXPECT_EQ(figures.Failures[0].Reason, "connection refused");
    EXPECT_FALSE(figures.Failures[0].Certificate.has_value());
}

TEST(RelayLifecycle, ServerClosingClosesTheNewsreader) {
    TRelayHarness relay([](TPeerSocket& s) { s.SendAll("205 bye\r\n"); });
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadToClose(), "205 bye\r\n");
    EXPECT_TRUE(relay.WaitRows(0));
}

TEST(RelayLifecycle, NewsreaderClosingClosesTheServerConnection) {
    std::promise<void> quitSeen;
    std::promise<bool> closed;
    TRelayHarness relay([&](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        s.ReadUntil("\r\n");
        quitSeen.set_value();
        bool timedOut = true;
        s.ReadToClose(5s, &timedOut);
        closed.set_value(!timedOut);
    });
    {
        TPeerSocket client = relay.Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        client.SendAll("QUIT\r\n");
        ASSERT_EQ(quitSeen.get_future().wait_for(5s), std::future_status::ready);
    }
    EXPECT_TRUE(closed.get_future().get());
    EXPECT_TRUE(relay.WaitRows(0));
}

// A yEnc keyword line with a bad number ends no connection: the article goes
// on as if the keyword were absent, and so does the next exchange.
TEST(RelayLifecycle, BadYencNumberEndsNoConnection) {
    TRelayHarness relay(
        [](TPeerSocket& s) {
            s.SendAll("200 ready\r\n");
            for (;;) {
                std::string line = s.ReadUntil("\r\n", 10s);
                if (line.empty()) return;
                if (line == "BAD\r\n")
                    s.SendAll(
                        "222 body\r\n=ybegin line=128 size=12x name=broken.bin\r\nklm\r\n=yend "
                        "size=3\r\n.\r\n");
                else
                    s.SendAll("> " + line);
            }
        },
        {.ShowProgressBar = false, .ShowLights = false, .ShowFilename = false});
    TPeerSocket victim = relay.Connect();
    ASSERT_EQ(victim.ReadUntil("\r\n"), "200 ready\r\n");
    victim.SendAll("BAD\r\nGROUP a\r\n");
    EXPECT_EQ(victim.ReadUntil("\r\n.\r\n"),
              "222 body\r\nbegin 644 broken.bin\r\n#04)#\r\n`\r\nend\r\n\r\n.\r\n");
    EXPECT_EQ(victim.ReadUntil("\r\n"), "> GROUP a\r\n");
}

// The test thread is the GUI thread here and serves the rows' hand-offs
// itself, as the window does.
TEST(RelayLifecycle, StopListeningWithConnectionsOpenLeavesNothingBehind) {
    TLoopbackNewsServer server(GreetThenEcho);
    TGuiHandoff handoff;
    TRecordingStrip strip;
    TTranscodeSnapshot options;
    TListener listener(handoff, &strip, options);
    listener.SetConnectionSettings({"127.0.0.1", server.Port(), 0});
    listener.StartListening(0, true);
    EXPECT_EQ(listener.ListeningAddress(), "127.0.0.1");

    std::vector<TPeerSocket> clients;
    clients.reserve(4);
    for (int i = 0; i < 4; ++i) clients.push_back(TPeerSocket::Connect(listener.ListeningPort()));
    handoff.WaitServing([&] { return strip.Alive() == 4 && server.Accepted() == 4; }, 5ms);
    for (auto& client : clients) client.SendAll("LIST\r\n");  // traffic: lights in flight

    listener.StopListening();
    EXPECT_EQ(strip.Alive(), 0);
    EXPECT_FALSE(listener.Listening());
    EXPECT_EQ(listener.ListeningAddress(), "");
    for (auto& client : clients) {
        client.ReadToClose(2s);  // whatever was relayed before the stop, then the close
    }
    listener.StopListening();  // stopped: nothing to do
}

// Connections closed from our side leave the port in TIME_WAIT; Stop and
// Start on the same port must still work, as a user restarting does.
TEST(RelayLifecycle, StartAgainOnTheSamePortAfterConnectionsWereClosed) {
    TLoopbackNewsServer server(GreetThenEcho);
    TGuiHandoff handoff;
    TTranscodeSnapshot options;
    TListener listener(handoff, nullptr, options);
    listener.SetConnectionSettings({"127.0.0.1", server.Port(), 0});
    listener.StartListening(0, true);
    const int port = listener.ListeningPort();
    {
        TPeerSocket client = TPeerSocket::Connect(port);
        ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        listener.StopListening();  // closes the newsreader connection from our side
        client.ReadToClose(2s);
    }
    listener.StartListening(port, true);
    TPeerSocket again = TPeerSocket::Connect(port);
    EXPECT_EQ(again.ReadUntil("\r\n"), "200 ready\r\n");
    listener.StopListening();
}

std::string BindErrorText(int error) {
    return "socket error: " + std::string(std::strerror(error)) + " (" + std::to_string(error) +
           "), on API 'bind'";
}

TEST(RelayLifecycle, PortInUseFailsNamingBindAndThePortAndAFreePortThenWorks) {
    TLoopbackNewsServer holder([](TPeerSocket&) {});  // its port is certainly in use
    int taken = holder.Port();
    TGuiHandoff handoff;
    TTranscodeSnapshot options;
    TListener listener(handoff, nullptr, options);
    try {
        listener.StartListening(taken, true);
        FAIL() << "listening on a port in use succeeded";
    } catch (const TSocketError& error) {
        EXPECT_EQ(std::string(error.what()), BindErrorText(EADDRINUSE) + ", port " + std::to_string(taken));
    }
    EXPECT_FALSE(listener.Listening());
    listener.StartListening(0, true);
    EXPECT_TRUE(listener.Listening());
    EXPECT_GT(listener.ListeningPort(), 0);
    listener.StopListening();
}

// What a normal user meets on a port below 1024. Run as root, the listen
// happens in a child that gave up root first, so the kernel refuses it as
// it refuses every user. The child reports the message through a pipe.
std::string ListenAsNormalUser(int port, bool localOnly) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text = "listened";
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) text = "could not drop root";
        if (text == "listened") {
            TGuiHandoff handoff;
            TTranscodeSnapshot options;
            TListener listener(handoff, nullptr, options);
            try {
                listener.StartListening(port, localOnly);
                listener.StopListening();
            } catch (const TSocketError& error) {
                text = error.what();
            }
        }
        [[maybe_unused]] ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

struct TPrivilegedCase {
    const char* Name;
    int Port;
    bool LocalOnly;
};

class PrivilegedPort : public ::testing::TestWithParam<TPrivilegedCase> {};

TEST_P(PrivilegedPort, IsRefusedWithTheReasonAndAPortThatWorks) {
    const TPrivilegedCase& c = GetParam();
    std::ifstream startFile("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int firstFree = 1024;
    if (startFile >> firstFree; firstFree <= c.Port)
        GTEST_SKIP() << "this kernel lets every user listen on " << c.Port;
    EXPECT_EQ(
        ListenAsNormalUser(c.Port, c.LocalOnly),
        BindErrorText(EACCES) + ", port " + std::to_string(c.Port) +
            ". Ports below 1024 need administrator rights; use a higher one such as 1119 (Varnel Port)");
}

INSTANTIATE_TEST_SUITE_P(Ports, PrivilegedPort,
                         ::testing::Values(TPrivilegedCase{"News119Locally", 119, true},
                                           TPrivilegedCase{"News119OnAllInterfaces", 119, false},
                                           TPrivilegedCase{"HighestPrivileged1023", 1023, true}),
                         [](const ::testing::TestParamInfo<TPrivilegedCase>& testParam) {
                             return std::string(testParam.param.Name);
                         });

// Many short connections, some cut mid-article by either side, next to one
// long transfer: nothing disturbs the transfer and nothing is left behind.
TEST(RelayLifecycle, SoakOfShortConnectionsLeavesNoDescriptorsAndSparesAStream) {
    const std::string article(8 << 20, 'x');
    std::atomic<int> serial{0};
    TRelayHarness relay([&](TPeerSocket& s) {
        int n = serial++;
        if (n == 0) {
            s.SendAll("222 long\r\n");
            for (std::size_t at = 0; at < article.size(); at += 60000)
                s.SendAll(article.substr(at, 60000) + "\r\n");
            s.SendAll(".\r\n");
            s.ReadToClose(30s);
            return;
        }
        s.SendAll("222 body\r\n");
        if (n % 3 == 1) {
            s.SendAll("partial line of an article");  // the server cuts it off
            return;
        }
        s.SendAll("some article text\r\n");
        s.ReadToClose(5s);
    });
    TPeerSocket stream = relay.Connect();
    ASSERT_EQ(stream.ReadUntil("\r\n"), "222 long\r\n");
    relay.Gui().Run([] {});
    int before = OpenDescriptorCount();

    for (int i = 1; i <= 1000; ++i) {
        // Earlier connections may still be ending, but each newsreader has
        // closed before the next comes: its slot is free, so no refusal.
        TPeerSocket client = relay.Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), "222 body\r\n") << "connection " << i;
        if (i % 3 == 2) {
            client.Close();  // the newsreader cuts it off
        } else if (i % 3 == 0) {
            client.SendAll("QUIT\r\n");
        }
        if (i % 3 == 1) {
            EXPECT_TRUE(client.ReadToClose().empty());
        }
    }
    std::size_t streamed = stream.ReadUntil(".\r\n", 30s).size();
    EXPECT_EQ(streamed, article.size() + (article.size() / 60000 + 1) * 2 + 3);
    stream.Close();
    ASSERT_TRUE(relay.WaitRows(0, 10s));
    // Entries are reaped just after their rows go.
    for (int i = 0; i < 200 && OpenDescriptorCount() > before - 1; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_LE(OpenDescriptorCount(), before - 1);  // the stream's own socket is gone too
}

}  // namespace
}  // namespace varnel::test
