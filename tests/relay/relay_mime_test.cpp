// MIME output through real sockets: HEAD, BODY and ARTICLE of one article
// agree whichever connection asks, a BODY follows the overview listed
// before it, and a BODY nothing is known of gets UU.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "relay_fixture.h"
#include "transcode_test_support.h"

namespace varnel::test {
namespace {

const std::string kArticle = ReadWholeFile(std::filesystem::path(VARNEL_TESTDATA) / "yenc" / "00000005.ntx");
const std::string kHeader = kArticle.substr(0, kArticle.find("\r\n\r\n") + 2);
const std::string kBody = kArticle.substr(kArticle.find("\r\n\r\n") + 4);
const std::string kId = "<4407f.ra1200@liebchen.winews.net>";

// Answers GROUP, XOVER, HEAD, BODY and ARTICLE for article 3000 of
// alt.test, by number or by Message-ID.
void ServeArticle(TPeerSocket& s) {
    s.SendAll("200 news.loopback ready\r\n");
    for (;;) {
        const std::string line = s.ReadUntil("\r\n", 10s);
        if (line.empty()) return;
        const std::string verb = line.substr(0, line.find_first_of(" \r"));
        const std::string status = " 3000 " + kId + "\r\n";
        if (verb == "GROUP") {
            s.SendAll("211 1 3000 3000 alt.test\r\n");
        } else if (verb == "XOVER") {
            s.SendAll("224 overview\r\n3000\tyEnc test (1)\tposter\tdate\t" + kId + "\t\t959\t16\r\n.\r\n");
        } else if (verb == "HEAD") {
            s.SendAll(Cat("221", status, kHeader, ".\r\n"));
        } else if (verb == "BODY") {
            s.SendAll(Cat("222", status, kBody, ".\r\n"));
        } else if (verb == "ARTICLE") {
            s.SendAll(Cat("220", status, kArticle, ".\r\n"));
        } else {
            s.SendAll("500 what?\r\n");
        }
    }
}

// A relay with MIME output whose connections share one table, as the relay
// service's do.
class RelayMime : public ::testing::Test {
protected:
    RelayMime() {
        TConnectionSettings settings{"127.0.0.1", FServer.Port(), 0};
        settings.MimeVerdicts = std::make_shared<TMimeVerdicts>();
        FRelay = std::make_unique<TRelayHarness>(settings);
        FRelay->SetTranscodeOptions({.Decode = true, .CheckCrc = true, .Attachments = TAttachments::Mime});
    }

    TPeerSocket Newsreader() {
        TPeerSocket client = FRelay->Connect();
        EXPECT_EQ(client.ReadUntil("\r\n"), "200 news.loopback ready\r\n");
        EXPECT_TRUE(client.SendAll("GROUP alt.test\r\n"));
        EXPECT_EQ(client.ReadUntil("\r\n"), "211 1 3000 3000 alt.test\r\n");
        return client;
    }
    // The data block of a multi-line reply, without the status line.
    static std::string DataOf(const std::string& reply) { return reply.substr(reply.find("\r\n") + 2); }
    static std::string Ask(TPeerSocket& client, const std::string& command) {
        EXPECT_TRUE(client.SendAll(command + "\r\n"));
        return DataOf(client.ReadUntil("\r\n.\r\n"));
    }
    // A HEAD's data block and a BODY's, as one article.
    static std::string Joined(const std::string& head, const std::string& body) {
        return head.substr(0, head.size() - 3) + "\r\n" + body;
    }

    TLoopbackNewsServer FServer{ServeArticle};
    std::unique_ptr<TRelayHarness> FRelay;
};

TEST_F(RelayMime, HeadThenBodyOnAnyConnectionGiveWhatArticleGives) {
    TPeerSocket first = Newsreader();
    const std::string article = Ask(first, "ARTICLE 3000");
    EXPECT_NE(article.find("\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="),
              std::string::npos);
    EXPECT_NE(article.find("Content-Transfer-Encoding: base64"), std::string::npos);
    // Pipelined on the same connection.
    ASSERT_TRUE(first.SendAll("HEAD 3000\r\nBODY 3000\r\n"));
    const std::string head = DataOf(first.ReadUntil("\r\n.\r\n"));
    const std::string body = DataOf(first.ReadUntil("\r\n.\r\n"));
    EXPECT_EQ(Joined(head, body), article);
    // HEAD on one connection, BODY by Message-ID on another.
    TPeerSocket second = Newsreader();
    TPeerSocket third = Newsreader();
    EXPECT_EQ(Joined(Ask(second, "HEAD 3000"), Ask(third, "BODY " + kId)), article);
}

TEST_F(RelayMime, BodyFollowsTheOverviewListedBeforeIt) {
    TPeerSocket client = Newsreader();
    Ask(client, "XOVER 3000");
    const std::string body = Ask(client, "BODY 3000");
    EXPECT_TRUE(body.starts_with("--=_Varnel_")) << body;
    EXPECT_NE(body.find("Content-Transfer-Encoding: base64"), std::string::npos);
}

TEST_F(RelayMime, BodyOfAnArticleNothingIsKnownOfGetsUU) {
    TPeerSocket client = Newsreader();
    const std::string body = Ask(client, "BODY 3000");
    EXPECT_NE(body.find("begin 644 testfile.txt"), std::string::npos) << body;
    EXPECT_EQ(body.find("=_Varnel_"), std::string::npos);
}

TEST_F(RelayMime, UUOptionLeavesHeadersAsTheServerSentThem) {
    FRelay->SetTranscodeOptions({.Decode = true, .CheckCrc = true, .Attachments = TAttachments::UU});
    TPeerSocket client = Newsreader();
    EXPECT_EQ(Ask(client, "HEAD 3000"), kHeader + ".\r\n");
    Ask(client, "XOVER 3000");
    EXPECT_NE(Ask(client, "BODY 3000").find("begin 644 testfile.txt"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
