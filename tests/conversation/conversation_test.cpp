#include "conversation/conversation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"

namespace varnel {
namespace {

using test::TRecordingSink;

// One exchange: what the newsreader sends, then what the server answers.
struct TStep {
    std::string Requests;
    std::string Replies;
};

// Runs the steps with every piece cut in two at `cut` (0: whole).
TRecordingSink Converse(const std::vector<TStep>& steps, std::size_t cut = 0) {
    TRecordingSink sink;
    TConversation conversation(sink);
    auto feed = [cut](const std::string& bytes, auto&& into) {
        const std::size_t at = std::min(cut, bytes.size());
        if (at > 0) into(TByteView(bytes).substr(0, at));
        if (at < bytes.size()) into(TByteView(bytes).substr(at));
    };
    for (const TStep& step : steps) {
        feed(step.Requests, [&](TByteView b) { conversation.Requests(b); });
        feed(step.Replies, [&](TByteView b) { conversation.Replies(b); });
    }
    return sink;
}

std::string Joined(const std::vector<TStep>& steps, std::string TStep::*side) {
    std::string all;
    for (const TStep& step : steps) all += step.*side;
    return all;
}

const std::string kGreeting = "200 news.example.net ready\r\n";
const std::string kCapabilities =
    "101 Capability list:\r\nVERSION 2\r\nREADER\r\nCOMPRESS DEFLATE\r\nSTARTTLS\r\n"
    "XFEATURE-COMPRESS GZIP TERMINATOR\r\nstarttls\r\nCOMPRESSION-LIKE\r\nLIST ACTIVE NEWSGROUPS\r\n.\r\n";
const std::string kFilteredCapabilities =
    "101 Capability list:\r\nVERSION 2\r\nREADER\r\nCOMPRESSION-LIKE\r\nLIST ACTIVE NEWSGROUPS\r\n.\r\n";

// A conversation the model follows: what each side gets.
struct TDialogueCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::string Server;      // what the server gets
    std::string Newsreader;  // what the newsreader gets
};

class ConversationDialogue : public testing::TestWithParam<TDialogueCase> {};

// The same bytes reach each side however the reads cut them, and the model
// never gives up on a conversation it knows.
TEST_P(ConversationDialogue, EachSideGetsItsBytesWhereverTheyAreCut) {
    const TDialogueCase& c = GetParam();
    std::size_t longest = 0;
    for (const TStep& step : c.Steps)
        longest = std::max({longest, step.Requests.size(), step.Replies.size()});
    for (std::size_t cut = 0; cut <= longest; ++cut) {
        const TRecordingSink sink = Converse(c.Steps, cut);
        ASSERT_EQ(sink.Server, c.Server) << "cut at " << cut;
        ASSERT_EQ(sink.Newsreader, c.Newsreader) << "cut at " << cut;
        ASSERT_TRUE(sink.Notes.empty()) << sink.Notes.front() << ", cut at " << cut;
    }
}

const std::string k502 = "502 Varnel: COMPRESS is not available through Varnel\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationDialogue,
    testing::Values(
        TDialogueCase{"CapabilitiesFiltered",
                      {{"", kGreeting}, {"CAPABILITIES\r\n", kCapabilities}},
                      "CAPABILITIES\r\n",
                      kGreeting + kFilteredCapabilities},
        TDialogueCase{"CompressAlone",
                      {{"", kGreeting}, {"COMPRESS DEFLATE\r\n", ""}, {"DATE\r\n", "111 20240101000000\r\n"}},
                      "DATE\r\n",
                      kGreeting + k502 + "111 20240101000000\r\n"},
        TDialogueCase{"CompressBetweenTwoPipelinedCommands",
                      {{"", kGreeting},
                       {"GROUP a.b\r\ncompress deflate\r\nLIST\r\n",
                        "211 3 1 3 a.b\r\n215 list follows\r\na.b 3 1 y\r\n.\r\n"}},
                      "GROUP a.b\r\nLIST\r\n",
                      kGreeting + "211 3 1 3 a.b\r\n" + k502 + "215 list follows\r\na.b 3 1 y\r\n.\r\n"},
        TDialogueCase{"StartTlsAndXfeatureCompressBeforeTheGreeting",
                      {{"STARTTLS\r\nXFEATURE COMPRESS GZIP\r\n", kGreeting}},
                      "",
                      kGreeting + "502 Varnel: STARTTLS is not available through Varnel\r\n" +
                          "502 Varnel: XFEATURE COMPRESS GZIP is not available through Varnel\r\n"},
        TDialogueCase{"CompressAfterAMultiLineReplyItWaitsFor",
                      {{"", kGreeting},
                       {"BODY <a@b>\r\nCOMPRESS DEFLATE\r\n", "222 0 <a@b>\r\nline\r\n..dot\r\n.\r\n"}},
                      "BODY <a@b>\r\n",
                      kGreeting + "222 0 <a@b>\r\nline\r\n..dot\r\n.\r\n" + k502},
        TDialogueCase{"PostDataWithCommandsInIt",
                      {{"", kGreeting},
                       {"POST\r\n", "340 send it\r\n"},
                       {"Subject: x\r\n\r\nCOMPRESS\r\n..\r\n.\r\n", "240 posted\r\n"},
                       {"COMPRESS\r\n", ""}},
                      "POST\r\nSubject: x\r\n\r\nCOMPRESS\r\n..\r\n.\r\n",
                      kGreeting + "340 send it\r\n240 posted\r\n" + k502},
        TDialogueCase{"PostRefused",
                      {{"", kGreeting}, {"POST\r\n", "440 no posting\r\n"}, {"COMPRESS\r\n", ""}},
                      "POST\r\n",
                      kGreeting + "440 no posting\r\n" + k502},
        TDialogueCase{
            "TakeThisDataFollowsAtOnce",
            {{"", kGreeting},
             {"MODE STREAM\r\nTAKETHIS <x@y>\r\nA: b\r\n\r\nbody\r\n.\r\nCHECK <z@y>\r\nCOMPRESS\r\n",
              "203 streaming\r\n239 <x@y>\r\n238 <z@y>\r\n"}},
            "MODE STREAM\r\nTAKETHIS <x@y>\r\nA: b\r\n\r\nbody\r\n.\r\nCHECK <z@y>\r\n",
            kGreeting + "203 streaming\r\n239 <x@y>\r\n238 <z@y>\r\n" + k502},
        TDialogueCase{
            "SaslChallengeAndResponse",
            {{"", kGreeting},
             {"AUTHINFO SASL PLAIN\r\n", "383 =\r\n"},
             {"AGZvbwBiYXI=\r\n", "281 ok\r\n"},
             {"STARTTLS\r\n", ""}},
            "AUTHINFO SASL PLAIN\r\nAGZvbwBiYXI=\r\n",
            kGreeting + "383 =\r\n281 ok\r\n502 Varnel: STARTTLS is not available through Varnel\r\n"},
        TDialogueCase{"ErrorsAreSingleLinesEvenForUnknownCommands",
                      {{"", kGreeting}, {"XYZZY\r\nLIST\r\nCOMPRESS\r\n", "500 what?\r\n503 no list\r\n"}},
                      "XYZZY\r\nLIST\r\n",
                      kGreeting + "500 what?\r\n503 no list\r\n" + k502},
        TDialogueCase{
            "GroupIsOneLineListgroupIsABlock",
            {{"", kGreeting},
             {"GROUP a\r\nLISTGROUP a\r\nCOMPRESS\r\n", "211 2 1 2 a\r\n211 2 1 2 a\r\n1\r\n2\r\n.\r\n"}},
            "GROUP a\r\nLISTGROUP a\r\n",
            kGreeting + "211 2 1 2 a\r\n211 2 1 2 a\r\n1\r\n2\r\n.\r\n" + k502}),
    [](const testing::TestParamInfo<TDialogueCase>& param) { return std::string(param.param.Name); });

// Where the model cannot be sure, every byte from there on passes as it
// came, and the log is told once.
struct TFallbackCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::string Server;
};

class ConversationFallback : public testing::TestWithParam<TFallbackCase> {};

TEST_P(ConversationFallback, PassesEverythingOnAndSaysSoOnce) {
    const TFallbackCase& c = GetParam();
    for (const std::size_t cut : {0u, 1u, 3u, 7u}) {
        const TRecordingSink sink = Converse(c.Steps, cut);
        EXPECT_EQ(sink.Newsreader, Joined(c.Steps, &TStep::Replies)) << "cut at " << cut;
        EXPECT_EQ(sink.Server, c.Server) << "cut at " << cut;
        EXPECT_EQ(sink.Notes.size(), 1u) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationFallback,
    testing::Values(
        // XZVER's 224 carries binary data the model cannot frame.
        TFallbackCase{"UnknownMultiLineReply",
                      {{"", kGreeting},
                       {"XZVER 1-2\r\n", "224 compressed\r\n\x01\x02\r\n.\r\n"},
                       {"CAPABILITIES\r\nCOMPRESS\r\n", kCapabilities}},
                      "XZVER 1-2\r\nCAPABILITIES\r\nCOMPRESS\r\n"},
        TFallbackCase{"StatusLineWithoutCode",
                      {{"", kGreeting}, {"DATE\r\n", "11 x\r\n"}, {"COMPRESS\r\n", "206 on\r\n"}},
                      "DATE\r\nCOMPRESS\r\n"},
        TFallbackCase{"ReplyNobodyAskedFor",
                      {{"", kGreeting + "211 1 1 1 a\r\n"}, {"COMPRESS\r\n", ""}},
                      "COMPRESS\r\n"},
        TFallbackCase{"EmptyCommandLine",
                      {{"", kGreeting}, {"\r\nDATE\r\n", "111 20240101000000\r\n"}},
                      "\r\nDATE\r\n"},
        // A held command the newsreader waits on reaches the server after all.
        TFallbackCase{
            "HeldCommandGoesOnWhenTheModelGivesUp",
            {{"", kGreeting}, {"XZVER 1\r\nCOMPRESS DEFLATE\r\n", "224 z\r\n\x01\r\n.\r\n206 on\r\n"}},
            "XZVER 1\r\nCOMPRESS DEFLATE\r\n"},
        TFallbackCase{"NewsreaderGoesOnBeforeThePostIsAnswered",
                      {{"", kGreeting}, {"POST\r\nSubject: x\r\n", "340 go\r\n"}},
                      "POST\r\nSubject: x\r\n"}),
    [](const testing::TestParamInfo<TFallbackCase>& param) { return std::string(param.param.Name); });

TEST(Conversation, PendingCommandsAreBounded) {
    TRecordingSink sink;
    TConversation conversation(sink);
    conversation.Replies(kGreeting);
    std::string commands;
    for (std::size_t i = 0; i < TConversation::kPendingLimit + 10; ++i) commands += "DATE\r\n";
    conversation.Requests(commands);
    EXPECT_EQ(sink.Server, commands);  // nothing lost, nothing held
    EXPECT_TRUE(conversation.Transparent());
    EXPECT_EQ(conversation.Pending(), 0u);
    ASSERT_EQ(sink.Notes.size(), 1u);
    EXPECT_EQ(sink.Notes[0], "more than 4096 commands waiting for their replies");
}

// Only a line that may still be a held command waits for its end; any
// other goes on as it comes, however long, and is still followed. A held
// command's line past the bound goes on too, and its reply is the server's.
TEST(Conversation, LinesGoOnAsTheyComeUnlessTheyMayBeHeld) {
    const std::string stars(TConversation::kCommandLineLimit, '*');
    const std::pair<std::string, std::string> exchanges[] = {
        {"XPAT Subject 1- " + stars + "\r\n", "221 matches\r\n1 x\r\n.\r\n"},
        {"COMPRESS " + stars + "\r\n", "501 no such algorithm\r\n"},
    };
    for (const auto& [line, reply] : exchanges) {
        TRecordingSink sink;
        TConversation conversation(sink);
        conversation.Replies(kGreeting);
        conversation.Requests(line.substr(0, 3));
        EXPECT_EQ(sink.Server, line.starts_with("X") ? line.substr(0, 3) : "");
        conversation.Requests(line.substr(3, 500));
        conversation.Requests(line.substr(503));
        EXPECT_EQ(sink.Server, line);
        conversation.Replies(reply);
        conversation.Requests("COMPRESS\r\n");
        std::string expected = kGreeting;
        expected.append(reply).append(k502);
        EXPECT_EQ(sink.Newsreader, expected) << line;
        EXPECT_TRUE(sink.Notes.empty());
    }
}

// Each article reply is told with its article, its size and, for ARTICLE,
// where its header ends; other replies are not.
TEST(Conversation, ArticleRepliesAreToldWithTheirSizes) {
    const std::string article = "220 7 <art@host>\r\nSubject: s\r\nFrom: f\r\n\r\nbody\r\n.\r\n";
    const std::string body = "222 0 <part1of3.abc@poster>\r\n=ybegin part=1\r\n.\r\n";
    const std::string head = "221 8 <h@host>\r\nSubject: s\r\n.\r\n";
    const std::vector<TStep> steps = {
        {"", kGreeting},
        {"ARTICLE 7\r\nBODY <part1of3.abc@poster>\r\nHEAD\r\nBODY <gone@host>\r\nOVER\r\n",
         article + body + head + "430 no such article\r\n224 ov\r\n1\tx\r\n.\r\n"}};
    for (std::size_t cut = 0; cut < 200; cut += 7) {
        const TRecordingSink sink = Converse(steps, cut);
        EXPECT_EQ(sink.Begun, 3);
        EXPECT_EQ(sink.Articles,
                  (std::vector<std::string>{
                      "ARTICLE <art@host> " + std::to_string(article.size()) + " bytes, header 41",
                      "BODY <part1of3.abc@poster> " + std::to_string(body.size()) + " bytes, header -1",
                      "HEAD <h@host> " + std::to_string(head.size()) + " bytes, header -1"}))
            << "cut at " << cut;
    }
}

TEST(Conversation, ArticleWithoutAnIdInItsStatusLineIsNamedByTheCommand) {
    const TRecordingSink sink = Converse({{"", kGreeting}, {"BODY 1234\r\n", "222 body\r\nx\r\n.\r\n"}});
    EXPECT_EQ(sink.Articles, std::vector<std::string>{"BODY 1234 16 bytes, header -1"});
}

TEST(Conversation, ServerClosingWithinABlockIsSaidOnce) {
    TRecordingSink sink;
    TConversation conversation(sink);
    conversation.Replies(kGreeting);
    conversation.Requests("LIST\r\n");
    conversation.Replies("215 list\r\na 1 1 y\r\n");
    conversation.ServerClosed();
    conversation.ServerClosed();
    EXPECT_EQ(sink.Notes, std::vector<std::string>{"the server closed the connection within a reply"});
}

}  // namespace
}  // namespace varnel
