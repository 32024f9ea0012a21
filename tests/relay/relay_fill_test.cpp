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
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fill_rig.h"

namespace varnel::test {
namespace {

constexpr const char* kPassword = kFillPassword;
const std::string kDate = "111 20240101000000\r\n";

// What the relay gives a newsreader for the article when the main server has it.
std::string DirectReply(const std::string& request, const std::string& end,
                        const std::string& found = "220 0 <a@b>") {
    TNewsScript script;
    script.Found = found;
    TRelayHarness relay([&](TPeerSocket& s) { script.Serve(s); });
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    reader.SendAll(request);
    return reader.ReadUntil(end);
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

// The newsreader floods the relay with commands while the fill server is
// asked: the model relays byte for byte from there and passes the 430 on,
// so the fill server's answer, when it comes, must not be read as the
// reply to the next command.
TEST(RelayFill, A430PassedOnWhileAskedLeavesTheFillServersLateReplyOut) {
    TFillRig rig;
    std::promise<void> answer;
    rig.FillScript.Gate = answer.get_future().share();
    TRelayHarness relay(rig.Settings(rig.Fill.Port()));
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\n"));
    ASSERT_TRUE(WaitFor([&] { return rig.FillScript.Asked == 1; }));
    std::string flood;
    std::string dates;
    for (std::size_t i = 0; i < TConversation::kPendingLimit; ++i) {
        flood += "DATE\r\n";
        dates += kDate;
    }
    ASSERT_TRUE(reader.SendAll(flood));
    EXPECT_EQ(reader.ReadUntil("\r\n"), "430 no such article\r\n");
    answer.set_value();
    EXPECT_EQ(reader.ReadExactly(dates.size(), 10s), dates);
    ASSERT_TRUE(reader.SendAll("DATE\r\n"));
    EXPECT_EQ(reader.ReadUntil("\r\n"), kDate);
    EXPECT_EQ(rig.FillServers->Filled(), 0u);
    EXPECT_TRUE(WaitFor([&] { return rig.FillServers->Open(0) == 0; }));
}

// A QUIT pipelined behind the missing article: the main server's 205 and its
// close come in while the 430 is held, and wait for the filled article.
TEST(RelayFill, QuitPipelinedBehindAFilledArticleEndsAfterIt) {
    const std::string expected = DirectReply("ARTICLE <a@b>\r\n", "\r\n.\r\n");
    TFillRig rig;
    TRelayHarness relay(rig.Settings(rig.Fill.Port()));
    TPeerSocket reader = relay.Connect();
    ASSERT_EQ(reader.ReadUntil("\r\n"), "200 loopback news\r\n");
    ASSERT_TRUE(reader.SendAll("ARTICLE <a@b>\r\nQUIT\r\n"));
    bool timedOut = false;
    EXPECT_EQ(reader.ReadToClose(10s, &timedOut), expected + "205 bye\r\n");
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rig.FillServers->Filled(), 1u);
}

// A 423 to a request by number is asked by the Message-ID the overview
// listing gave that number, and answered with the newsreader's number; a
// number no listing gave keeps its 423.
TEST(RelayFill, A423ByNumberIsFilledByTheMessageIdTheOverviewGave) {
    const std::string listing = "211 3 1 3 a.b\r\n224 overview\r\n";
    const std::string request = "GROUP a.b\r\nXOVER 1-3\r\nARTICLE 3\r\nARTICLE 2\r\nDATE\r\n";
    std::string expected = DirectReply("ARTICLE 3\r\n", "\r\n.\r\n", "220 3 <a@b>");
    ASSERT_TRUE(expected.starts_with("220 3 <a@b>\r\n")) << expected;
    ASSERT_NE(expected.find("begin 644 a.bin"), std::string::npos) << expected;

    TFillRig rig;
    TRelayHarness relay(rig.Settings(rig.Fill.Port()));
    TPeerSocket reader = relay.Connect();
    reader.ReadUntil("\r\n");
    ASSERT_TRUE(reader.SendAll(request));
    const std::string got = reader.ReadUntil(kDate);
    const std::size_t article = got.find("220 ");
    ASSERT_NE(article, std::string::npos) << got;
    EXPECT_EQ(got.substr(article), expected + "423 no such article number\r\n" + kDate);
    EXPECT_EQ(rig.FillScript.Asked, 1);
    EXPECT_EQ(rig.FillServers->Filled(), 1u);
    reader.Close();
    ASSERT_TRUE(relay.WaitRows(0));
    // The log says what the news server said, not a 430 it never sent.
    EXPECT_TRUE(AnyLineHas(relay.Strip().Figures().ActivityLines, ": 423 on 127.0.0.1, from 127.0.0.1 ("));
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
