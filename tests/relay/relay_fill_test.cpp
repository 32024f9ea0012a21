// Fill servers through real sockets: a loopback news server as the main
// server and a second one as the fill server. An article the main server
// answers 430 comes from the fill server, transcoded, in its place; the
// replies behind it keep their order; a fill server that cannot be reached
// or refuses the login costs the newsreader nothing but the 430 and is left
// alone for its penalty, and its password is never shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "relay_fixture.h"

namespace varnel::test {
namespace {

constexpr const char* kPassword = "s3cret-Pa55";

// A small yEnc article: "abc" as one single-part block.
const std::string kArticleBlock =
    "Subject: a.bin yEnc (1/1)\r\n\r\n=ybegin line=128 size=3 name=a.bin\r\n\x8b\x8c\x8d\r\n=yend "
    "size=3\r\n.\r\n";

// Answers ARTICLE and STAT by whether it has the Message-ID, DATE with its
// date, and the login with login; counts the ARTICLE commands it got.
struct TNewsScript {
    bool Has = true;
    std::string Login = "281 ok";  // answer to AUTHINFO PASS
    std::atomic<int> Asked{0};

    void Serve(TPeerSocket& s) {
        if (!s.SendAll("200 loopback news\r\n")) return;
        for (;;) {
            const std::string line = s.ReadUntil("\n", 10s);
            if (line.empty()) return;
            const std::string verb = line.substr(0, line.find(' '));
            std::string reply;
            if (line.starts_with("AUTHINFO USER")) {
                reply = "381 more\r\n";
            } else if (line.starts_with("AUTHINFO PASS")) {
                reply = Login + "\r\n";
            } else if (verb == "ARTICLE") {
                ++Asked;
                reply = Has ? "220 0 <a@b>\r\n" + kArticleBlock : "430 no such article\r\n";
            } else if (verb == "STAT") {
                ++Asked;
                reply = Has ? "223 0 <a@b>\r\n" : "430 no such article\r\n";
            } else if (line.starts_with("DATE")) {
                reply = "111 20240101000000\r\n";
            } else {
                reply = "500 what?\r\n";
            }
            if (!s.SendAll(reply)) return;
        }
    }
};

struct TFillRig {
    TNewsScript MainScript{.Has = false};
    TNewsScript FillScript;
    TLoopbackNewsServer Main{[this](TPeerSocket& s) { MainScript.Serve(s); }};
    TLoopbackNewsServer Fill{[this](TPeerSocket& s) { FillScript.Serve(s); }};

    TConnectionSettings Settings(int fillPort, std::string user = "me") {
        TConnectionSettings settings;
        settings.RemoteAddress = "127.0.0.1";
        settings.RemotePort = Main.Port();
        TFillServerSettings fill{
            .Host = "127.0.0.1", .Port = fillPort, .User = std::move(user), .Password = kPassword};
        FillServers = std::make_shared<TFillServers>(std::vector<TFillServerSettings>{fill});
        settings.FillServers = FillServers;
        return settings;
    }
    std::shared_ptr<TFillServers> FillServers;
};

// What the relay gives a newsreader for the article when the main server has it.
std::string DirectReply(const std::string& request, const std::string& end) {
    TNewsScript script;
    TRelayHarness relay([&](TPeerSocket& s) { script.Serve(s); });
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    reader.SendAll(request);
    return reader.ReadUntil(end);
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::any_of(lines,
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(RelayFill, MissingArticleComesFromTheFillServerTranscodedAndInOrder) {
    const std::string request = "ARTICLE <a@b>\r\nDATE\r\nSTAT <a@b>\r\nDATE\r\n";
    const std::string expected =
        DirectReply(request, "111 20240101000000\r\n223 0 <a@b>\r\n111 20240101000000\r\n");
    ASSERT_NE(expected.find("begin 644 a.bin"), std::string::npos) << expected;  // transcoded to UU

    TFillRig rig;
    TRelayHarness relay(rig.Settings(rig.Fill.Port()));
    TPeerSocket reader = relay.Connect();
    ASSERT_EQ(reader.ReadUntil("\r\n"), "200 loopback news\r\n");
    // One write: the DATE and STAT behind the missing article wait for it.
    ASSERT_TRUE(reader.SendAll(request));
    EXPECT_EQ(reader.ReadUntil("223 0 <a@b>\r\n111 20240101000000\r\n"), expected);
    EXPECT_EQ(rig.MainScript.Asked, 2);
    EXPECT_EQ(rig.FillScript.Asked, 2);
    EXPECT_EQ(rig.Fill.Accepted(), 1);  // one connection served both
    EXPECT_EQ(rig.FillServers->Filled(), 2u);
    reader.Close();
    ASSERT_TRUE(relay.WaitRows(0));
    const auto lines = relay.Strip().Figures().ActivityLines;
    EXPECT_TRUE(AnyLineHas(lines, "ARTICLE <a@b>: 430 on 127.0.0.1, from 127.0.0.1 ("));
    EXPECT_TRUE(AnyLineHas(lines, "STAT <a@b>: 430 on 127.0.0.1, from 127.0.0.1"));
    EXPECT_EQ(rig.FillServers->Open(0), 0);  // the connection went with the newsreader's
}

TEST(RelayFill, WhenNoFillServerHasItTheMainServers430GoesThrough) {
    TFillRig rig;
    rig.FillScript.Has = false;
    TRelayHarness relay(rig.Settings(rig.Fill.Port(), ""));
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\nDATE\r\n"));
    EXPECT_EQ(reader.ReadUntil("111 20240101000000\r\n"), "430 no such article\r\n111 20240101000000\r\n");
    EXPECT_EQ(rig.FillScript.Asked, 1);
    EXPECT_EQ(rig.FillServers->Filled(), 0u);
}

// A closed port and a refused login: the 430 at once, one line saying why
// (without the password), and the server not tried again in its penalty.
struct TFailCase {
    const char* Name;
    bool ClosedPort;
    const char* Said;
};

class RelayFillFailure : public ::testing::TestWithParam<TFailCase> {};

TEST_P(RelayFillFailure, GivesThe430AndSkipsTheServer) {
    TFillRig rig;
    rig.FillScript.Login = "481 Authentication failed";
    const int port = GetParam().ClosedPort ? UnusedPort() : rig.Fill.Port();
    TRelayHarness relay(rig.Settings(port));
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\n"));
    EXPECT_EQ(reader.ReadUntil("\r\n"), "430 no such article\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // The second request is answered after the first: had the fill server
    // been tried again, its accept would have come before this 430.
    ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\n"));
    EXPECT_EQ(reader.ReadUntil("\r\n"), "430 no such article\r\n");
    EXPECT_EQ(rig.Fill.Accepted(), GetParam().ClosedPort ? 0 : 1);
    EXPECT_EQ(rig.FillScript.Asked, 0);
    reader.Close();
    ASSERT_TRUE(relay.WaitRows(0));
    const auto figures = relay.Strip().Figures();
    const std::string place = "fill server 127.0.0.1:" + std::to_string(port) + ": ";
    EXPECT_EQ(std::ranges::count_if(figures.ActivityLines,
                                    [&](const std::string& line) {
                                        return line.starts_with(place) &&
                                               line.find(GetParam().Said) != std::string::npos &&
                                               line.ends_with("; skipped for 10 minutes");
                                    }),
              1)
        << ::testing::PrintToString(figures.ActivityLines);
    for (const auto& line : figures.ActivityLines) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    for (const auto& line : figures.CloseReasons) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(rig.FillServers->Open(0), 0);
}

constexpr TFailCase kFailCases[] = {
    {"ClosedPort", true, "connection refused"},
    {"RefusedLogin", false, "login refused: 481 Authentication failed"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RelayFillFailure, ::testing::ValuesIn(kFailCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace varnel::test
