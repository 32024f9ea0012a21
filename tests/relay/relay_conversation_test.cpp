// The relay follows the conversation through real sockets: COMPRESS and
// STARTTLS never reach the server and are answered in their place, the
// capabilities list loses them, and a reply it cannot follow is relayed
// byte for byte from there on; a held command after that ends the
// connection once the server has answered what it got.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "relay_fixture.h"

namespace varnel::test {
namespace {

const std::string kGreeting = "200 news.loopback ready\r\n";
const std::string kCapabilities =
    "101 Capability list:\r\nVERSION 2\r\nREADER\r\nCOMPRESS DEFLATE\r\nSTARTTLS\r\n"
    "XFEATURE-COMPRESS GZIP\r\nLIST ACTIVE\r\n.\r\n";
const std::string kList = "215 list follows\r\na.b 3 1 y\r\n.\r\n";

std::string Unavailable(const std::string& name) {
    return "502 Varnel: " + name + " is not available through Varnel\r\n";
}

// Answers each command by its verb, a byte a send when asked to, and keeps
// the commands it got; like INN it takes lines ending in a bare LF, and an
// unknown verb gets the reply COMPRESS would.
class TScriptedServer {
public:
    explicit TScriptedServer(bool byteByByte) : FByteByByte(byteByByte) {}

    void Serve(TPeerSocket& s) {
        Send(s, kGreeting);
        for (;;) {
            const std::string line = s.ReadUntil("\n", 10s);
            if (line.empty()) return;
            {
                std::lock_guard lock(FMutex);
                FCommands += line;
            }
            const std::string verb = line.substr(0, line.find_first_of(" \t\r\n"));
            static const std::map<std::string, std::string> kReplies = {
                {"GROUP", "211 3 1 3 a.b\r\n"},
                {"LIST", kList},
                {"CAPABILITIES", kCapabilities},
                {"DATE", "111 20240101000000\r\n"},
                {"XZVER", "224 compressed\r\n\x78\x9c\x01\r\n.\r\n"},
                {"BODY", "222 0 <a@b>\r\nsome text\r\n.\r\n"},
            };
            const auto reply = kReplies.find(verb);
            Send(s, reply == kReplies.end() ? "206 Compression active\r\n" : reply->second);
        }
    }
    std::string Commands() const {
        std::lock_guard lock(FMutex);
        return FCommands;
    }

private:
    void Send(TPeerSocket& s, const std::string& bytes) {
        if (!FByteByByte) {
            s.SendAll(bytes);
            return;
        }
        for (char c : bytes) s.SendAll(std::string_view(&c, 1));
    }

    const bool FByteByByte;
    mutable std::mutex FMutex;
    std::string FCommands;
};

struct TPlacementCase {
    const char* Name;
    std::string Requests;
    std::string Replies;  // after the greeting
    std::string ServerGets;
};

class RelayConversation : public testing::TestWithParam<TPlacementCase> {};

// Whole, and with every byte of requests and replies a send of its own.
TEST_P(RelayConversation, HeldCommandsAreAnsweredInTheirPlace) {
    const TPlacementCase& c = GetParam();
    for (const bool byteByByte : {false, true}) {
        TScriptedServer server(byteByByte);
        TRelayHarness relay([&](TPeerSocket& s) { server.Serve(s); });
        TPeerSocket client = relay.Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), kGreeting);
        if (byteByByte) {
            for (char ch : c.Requests) ASSERT_TRUE(client.SendAll(std::string_view(&ch, 1)));
        } else {
            ASSERT_TRUE(client.SendAll(c.Requests));
        }
        EXPECT_EQ(client.ReadExactly(c.Replies.size()), c.Replies) << (byteByByte ? "byte by byte" : "whole");
        // Nothing more: no reply from the server to a command it never got.
        // The reply to one more command comes after any such.
        ASSERT_TRUE(client.SendAll("DATE\r\n"));
        const std::string date = "111 20240101000000\r\n";
        EXPECT_EQ(client.ReadExactly(date.size()), date) << (byteByByte ? "byte by byte" : "whole");
        EXPECT_EQ(server.Commands(), c.ServerGets + "DATE\r\n");
        EXPECT_TRUE(relay.Strip().Figures().ActivityLines.empty())
            << relay.Strip().Figures().ActivityLines.front();
    }
}

const std::string kDate = "111 20240101000000\r\n";

// The server gets DATE in each held command's place.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayConversation,
    testing::Values(
        TPlacementCase{"CompressAlone", "COMPRESS DEFLATE\r\n", Unavailable("COMPRESS"), "DATE\r\n"},
        TPlacementCase{"CompressBetweenTwoCommands", "GROUP a.b\r\nCOMPRESS DEFLATE\r\nLIST\r\n",
                       "211 3 1 3 a.b\r\n" + Unavailable("COMPRESS") + kList,
                       "GROUP a.b\r\nDATE\r\nLIST\r\n"},
        TPlacementCase{"StartTlsAfterAList", "LIST\r\nSTARTTLS\r\nDATE\r\n",
                       kList + Unavailable("STARTTLS") + kDate, "LIST\r\nDATE\r\nDATE\r\n"},
        TPlacementCase{"XfeatureCompress", "XFEATURE COMPRESS GZIP\r\n",
                       Unavailable("XFEATURE COMPRESS GZIP"), "DATE\r\n"},
        TPlacementCase{"BareLineFeedsTabsAndLeadingBlanks", "DATE\nCOMPRESS\tDEFLATE\n\r\n \tstarttls\n",
                       kDate + Unavailable("COMPRESS") + Unavailable("STARTTLS"), "DATE\nDATE\r\nDATE\r\n"},
        TPlacementCase{"CapabilitiesWithoutCompressOrStartTls", "CAPABILITIES\r\n",
                       "101 Capability list:\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE\r\n.\r\n",
                       "CAPABILITIES\r\n"}),
    [](const auto& named) { return std::string(named.param.Name); });

// An unknown command's multi-line reply: from there on every byte passes as
// it came but the capabilities' COMPRESS and STARTTLS, and the log says so
// once. A COMPRESS then is not sent, nor anything after it: the server,
// told nothing more comes, answers what it got and closes, and so does the
// connection, with the reason in the log.
TEST(RelayConversation, AfterTheByteForByteFallbackCompressEndsTheConnection) {
    TScriptedServer server(false);
    TRelayHarness relay([&](TPeerSocket& s) { server.Serve(s); });
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), kGreeting);
    client.SendAll("XZVER 1-2\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"), "224 compressed\r\n\x78\x9c\x01\r\n.\r\n");
    client.SendAll("CAPABILITIES\r\nXZVER 3\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"),
              "101 Capability list:\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE\r\n.\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"), "224 compressed\r\n\x78\x9c\x01\r\n.\r\n");
    client.SendAll("DATE\r\nCOMPRESS DEFLATE\r\nLIST\r\n");
    bool timedOut = false;
    EXPECT_EQ(client.ReadToClose(5s, &timedOut), kDate);
    EXPECT_FALSE(timedOut);
    client.Close();
    EXPECT_EQ(server.Commands(), "XZVER 1-2\r\nCAPABILITIES\r\nXZVER 3\r\nDATE\r\n");
    ASSERT_TRUE(relay.WaitRows(0));
    EXPECT_EQ(
        relay.Strip().Figures().ActivityLines,
        (std::vector<std::string>{
            "relaying byte for byte from here on: a reply to a command whose reply shape Varnel does not "
            "know",
            "COMPRESS was not passed on, and after relaying byte for byte Varnel cannot answer it in its "
            "place; nothing more goes to the server, and the connection ends once the server has answered"}));
}

// Each article reply has its line on the row, with its size.
TEST(RelayConversation, ArticleRepliesGetTheirLines) {
    TScriptedServer server(false);
    TRelayHarness relay([&](TPeerSocket& s) { server.Serve(s); });
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), kGreeting);
    client.SendAll("BODY <a@b>\r\nBODY 7\r\n");
    client.ReadUntil("\r\n.\r\n");
    client.ReadUntil("\r\n.\r\n");
    client.Close();
    ASSERT_TRUE(relay.WaitRows(0));
    const auto lines = relay.Strip().Figures().ActivityLines;
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("BODY <a@b>: 27 bytes in ")) << line;
}

}  // namespace
}  // namespace varnel::test
