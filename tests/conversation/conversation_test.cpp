#include "conversation/conversation.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Every piece fed a byte at a time.
constexpr std::size_t kByteByByte = static_cast<std::size_t>(-1);

// Runs the steps with every piece cut in two at `cut` (0: whole).
TRecordingSink Converse(const std::vector<TStep>& steps, std::size_t cut = 0) {
    TRecordingSink sink;
    TConversation conversation(sink);
    auto feed = [cut](const std::string& bytes, auto&& into) {
        if (cut == kByteByByte) {
            for (std::size_t i = 0; i < bytes.size(); ++i) into(TByteView(bytes).substr(i, 1));
            return;
        }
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

// What the server gets in a held command's place, and its reply.
const std::string kStandIn = "DATE\r\n";
const std::string kDate = "111 20240101000000\r\n";
const std::string k502 = "502 Varnel: COMPRESS is not available through Varnel\r\n";
const std::string kList = "215 list follows\r\na.b 3 1 y\r\n.\r\n";
const std::string kXzver = "224 compressed\r\n\x01\x02\r\n.\r\n";

std::string Unavailable(const std::string& name) {
    return "502 Varnel: " + name + " is not available through Varnel\r\n";
}

// The longest piece worth cutting: every step but a burst of thousands.
std::size_t LongestCut(const std::vector<TStep>& steps) {
    std::size_t longest = 0;
    for (const TStep& step : steps)
        for (const std::string* side : {&step.Requests, &step.Replies})
            if (side->size() < 4096) longest = std::max(longest, side->size());
    return longest;
}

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
    std::vector<std::size_t> cuts{kByteByByte};
    for (std::size_t cut = 0; cut <= LongestCut(c.Steps); ++cut) cuts.push_back(cut);
    for (const std::size_t cut : cuts) {
        const TRecordingSink sink = Converse(c.Steps, cut);
        ASSERT_EQ(sink.Server, c.Server) << "cut at " << cut;
        ASSERT_EQ(sink.Newsreader, c.Newsreader) << "cut at " << cut;
        ASSERT_TRUE(sink.Notes.empty()) << sink.Notes.front() << ", cut at " << cut;
        ASSERT_TRUE(sink.Ends.empty()) << sink.Ends.front() << ", cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationDialogue,
    testing::Values(
        TDialogueCase{"CapabilitiesFiltered",
                      {{"", kGreeting}, {"CAPABILITIES\r\n", kCapabilities}},
                      "CAPABILITIES\r\n",
                      kGreeting + kFilteredCapabilities},
        // DATE goes in COMPRESS's place; its reply shows where the 502 goes.
        TDialogueCase{"CompressAlone",
                      {{"", kGreeting}, {"COMPRESS DEFLATE\r\n", kDate}, {"DATE\r\n", kDate}},
                      kStandIn + "DATE\r\n",
                      kGreeting + k502 + kDate},
        TDialogueCase{"CompressBetweenTwoPipelinedCommands",
                      {{"", kGreeting},
                       {"GROUP a.b\r\ncompress deflate\r\nLIST\r\n", "211 3 1 3 a.b\r\n" + kDate + kList}},
                      "GROUP a.b\r\n" + kStandIn + "LIST\r\n",
                      kGreeting + "211 3 1 3 a.b\r\n" + k502 + kList},
        TDialogueCase{"StartTlsAndXfeatureCompressBeforeTheGreeting",
                      {{"STARTTLS\r\nXFEATURE COMPRESS GZIP\r\n", kGreeting + kDate + kDate}},
                      kStandIn + kStandIn,
                      kGreeting + Unavailable("STARTTLS") + Unavailable("XFEATURE COMPRESS GZIP")},
        TDialogueCase{
            "CompressAfterAMultiLineReply",
            {{"", kGreeting},
             {"BODY <a@b>\r\nCOMPRESS DEFLATE\r\n", "222 0 <a@b>\r\nline\r\n..dot\r\n.\r\n" + kDate}},
            "BODY <a@b>\r\n" + kStandIn,
            kGreeting + "222 0 <a@b>\r\nline\r\n..dot\r\n.\r\n" + k502},
        // A server that has no DATE answers it with an error: one line all the same.
        TDialogueCase{"StandInRefusedByTheServer",
                      {{"", kGreeting}, {"COMPRESS\r\n", "500 what?\r\n"}},
                      kStandIn,
                      kGreeting + k502},
        TDialogueCase{"PostDataWithCommandsInIt",
                      {{"", kGreeting},
                       {"POST\r\n", "340 send it\r\n"},
                       {"Subject: x\r\n\r\nCOMPRESS\r\n..\r\n.\r\n", "240 posted\r\n"},
                       {"COMPRESS\r\n", kDate}},
                      "POST\r\nSubject: x\r\n\r\nCOMPRESS\r\n..\r\n.\r\n" + kStandIn,
                      kGreeting + "340 send it\r\n240 posted\r\n" + k502},
        // Servers take article data with bare LF line ends too, "." line included.
        TDialogueCase{"PostDataWithBareLineFeeds",
                      {{"", kGreeting},
                       {"POST\n", "340 send it\r\n"},
                       {"Subject: x\n\nbody\r\n..\n.\nCOMPRESS\n", "240 posted\r\n" + kDate}},
                      "POST\nSubject: x\n\nbody\r\n..\n.\n" + kStandIn,
                      kGreeting + "340 send it\r\n240 posted\r\n" + k502},
        TDialogueCase{"PostRefused",
                      {{"", kGreeting}, {"POST\r\n", "440 no posting\r\n"}, {"COMPRESS\r\n", kDate}},
                      "POST\r\n" + kStandIn,
                      kGreeting + "440 no posting\r\n" + k502},
        // Once the server streams, TAKETHIS's article follows it at once,
        // blank lines and command-like lines being data.
        TDialogueCase{
            "TakeThisDataFollowsAtOnceWhenStreaming",
            {{"", kGreeting},
             {"MODE STREAM\r\n", "203 streaming\r\n"},
             {"TAKETHIS <x@y>\r\nA: b\r\n\r\nCOMPRESS\r\n.\r\nCHECK <z@y>\r\nCOMPRESS\r\n",
              "239 <x@y>\r\n238 <z@y>\r\n" + kDate}},
            "MODE STREAM\r\nTAKETHIS <x@y>\r\nA: b\r\n\r\nCOMPRESS\r\n.\r\nCHECK <z@y>\r\n" + kStandIn,
            kGreeting + "203 streaming\r\n239 <x@y>\r\n238 <z@y>\r\n" + k502},
        TDialogueCase{"SaslChallengeAndResponse",
                      {{"", kGreeting},
                       {"AUTHINFO SASL PLAIN\r\n", "383 =\r\n"},
                       {"AGZvbwBiYXI=\r\n", "281 ok\r\n"},
                       {"STARTTLS\r\n", kDate}},
                      "AUTHINFO SASL PLAIN\r\nAGZvbwBiYXI=\r\n" + kStandIn,
                      kGreeting + "383 =\r\n281 ok\r\n" + Unavailable("STARTTLS")},
        TDialogueCase{
            "ErrorsAreSingleLinesEvenForUnknownCommands",
            {{"", kGreeting}, {"XYZZY\r\nLIST\r\nCOMPRESS\r\n", "500 what?\r\n503 no list\r\n" + kDate}},
            "XYZZY\r\nLIST\r\n" + kStandIn,
            kGreeting + "500 what?\r\n503 no list\r\n" + k502},
        TDialogueCase{"GroupIsOneLineListgroupIsABlock",
                      {{"", kGreeting},
                       {"GROUP a\r\nLISTGROUP a\r\nCOMPRESS\r\n",
                        "211 2 1 2 a\r\n211 2 1 2 a\r\n1\r\n2\r\n.\r\n" + kDate}},
                      "GROUP a\r\nLISTGROUP a\r\n" + kStandIn,
                      kGreeting + "211 2 1 2 a\r\n211 2 1 2 a\r\n1\r\n2\r\n.\r\n" + k502},
        // RFC 2980's list of extensions is a 202 block.
        TDialogueCase{
            "ListExtensionsAnsweredWithA202Block",
            {{"", kGreeting},
             {"LIST EXTENSIONS\r\nCOMPRESS\r\n", "202 Extensions:\r\n OVER\r\n HDR\r\n.\r\n" + kDate}},
            "LIST EXTENSIONS\r\n" + kStandIn,
            kGreeting + "202 Extensions:\r\n OVER\r\n HDR\r\n.\r\n" + k502},
        // Blank lines are no commands: as INN does, nothing is sent and
        // nothing answered, and the model goes on.
        TDialogueCase{
            "BlankLinesAreNeitherSentNorAnswered",
            {{"", kGreeting}, {"\r\n   \r\n\t\n\n", ""}, {"COMPRESS DEFLATE\r\n\r\nDATE\n", kDate + kDate}},
            kStandIn + "DATE\n",
            kGreeting + k502 + kDate},
        // Words split at tabs, leading blanks, bare LF: read as servers read them.
        TDialogueCase{"CommandsSpelledLoosely",
                      {{"", kGreeting},
                       {"  group\ta.b\n\tLISTGROUP a.b\r\nbody  <a@b>\n",
                        "211 3 1 3 a.b\r\n211 1 1 1 a.b\r\n1\r\n.\r\n222 0 <a@b>\r\nx\r\n.\r\n"}},
                      "  group\ta.b\n\tLISTGROUP a.b\r\nbody  <a@b>\n",
                      kGreeting + "211 3 1 3 a.b\r\n211 1 1 1 a.b\r\n1\r\n.\r\n222 0 <a@b>\r\nx\r\n.\r\n"}),
    [](const testing::TestParamInfo<TDialogueCase>& param) { return std::string(param.param.Name); });

// Every spelling a server may read as COMPRESS, STARTTLS or XFEATURE
// COMPRESS, in every state the model can be in: the server never gets it.
// While the model follows the conversation, the 502 takes DATE's reply's
// place; once it relays byte for byte, the command and all after it are
// refused and the connection is to end.
struct TSpelling {
    const char* Line;
    std::size_t Length;  // the line has a NUL in it
    const char* Name;    // in the 502
};

const TSpelling kSpellings[] = {
    {"COMPRESS DEFLATE\r\n", 0, "COMPRESS"},
    {"COMPRESS\tDEFLATE\r\n", 0, "COMPRESS"},
    {" COMPRESS DEFLATE\r\n", 0, "COMPRESS"},
    {"\t compress deflate\r\n", 0, "COMPRESS"},
    {"COMPRESS DEFLATE\n", 0, "COMPRESS"},
    {"Compress\r\n", 0, "COMPRESS"},
    {"COMPRESS\vDEFLATE\r\n", 0, "COMPRESS"},
    {"COMPRESS\0junk\r\n", 15, "COMPRESS"},
    {"STARTTLS\n", 0, "STARTTLS"},
    {"  \t StartTLS\r\n", 0, "STARTTLS"},
    {"XFEATURE COMPRESS GZIP\r\n", 0, "XFEATURE COMPRESS GZIP"},
    {"xfeature\tcompress  gzip\n", 0, "XFEATURE COMPRESS GZIP"},
};

struct THeldState {
    const char* Name;
    std::vector<TStep> Before;
    std::string Lead;     // sent with the held command, before it
    std::string Replies;  // what the server sends once it has the held command's step
    std::string Server;   // all it gets
    bool Refused;
    std::string
        NewsreaderTail;  // not refused: what follows the greeting and the Before replies, 502 excluded
};

std::vector<THeldState> HeldStates() {
    const std::string after = "GROUP a.b\r\n";
    const std::string group = "211 3 1 3 a.b\r\n";
    std::string burst;
    for (std::size_t i = 0; i <= TConversation::kPendingLimit; ++i) burst += "DATE\r\n";
    return {
        {"Following", {{"", kGreeting}}, "", kDate + group, kStandIn + after, false, "\x01" + group},
        {"PipelinedBehindCommands",
         {{"", kGreeting}},
         "DATE\nLIST\r\n",
         kDate + kList + kDate + group,
         "DATE\nLIST\r\n" + kStandIn + after,
         false,
         kDate + kList + "\x01" + group},
        {"BeforeTheGreeting", {}, "", kGreeting + kDate + group, kStandIn + after, false, "\x01" + group},
        {"AfterBlankLines",
         {{"", kGreeting}},
         "\r\n  \r\n\t\n\n",
         kDate + group,
         kStandIn + after,
         false,
         "\x01" + group},
        {"AfterAnUnknownVerbsBlock",
         {{"", kGreeting}, {"XZVER 1-2\r\n", kXzver}},
         "",
         "",
         "XZVER 1-2\r\n",
         true,
         ""},
        {"AfterMoreCommandsWaitingThanTheLimit", {{"", kGreeting}, {burst, ""}}, "", "", burst, true, ""},
        {"AfterAReplyWithoutACode",
         {{"", kGreeting}, {"DATE\r\n", "11 x\r\n"}},
         "",
         "",
         "DATE\r\n",
         true,
         ""},
        // A server that does not stream (most reader servers) answers
        // TAKETHIS as an unknown command and reads the next line as one.
        {"AfterTakeThisWithoutStreaming",
         {{"", kGreeting}},
         "TAKETHIS <x@y>\r\n",
         "500 what?\r\n" + kDate + group,
         "TAKETHIS <x@y>\r\n" + kStandIn + after,
         false,
         "500 what?\r\n\x01" + group},
        {"AfterTakeThisWithStreamingRefused",
         {{"", kGreeting}, {"MODE STREAM\r\n", "501 no streaming\r\n"}},
         "TAKETHIS <x@y>\r\n",
         "500 what?\r\n" + kDate + group,
         "MODE STREAM\r\nTAKETHIS <x@y>\r\n" + kStandIn + after,
         false,
         "500 what?\r\n\x01" + group},
        // Answered before its article ended, the server reads the rest of it
        // as commands: a held line there can no longer pass as data.
        {"InATakeThisArticleAlreadyAnswered",
         {{"", kGreeting},
          {"MODE STREAM\r\n", "203 streaming\r\n"},
          {"TAKETHIS <x@y>\r\nA: b\r\n", "439 <x@y>\r\n"}},
         "",
         "",
         "MODE STREAM\r\nTAKETHIS <x@y>\r\nA: b\r\n",
         true,
         ""},
        {"InAPostArticleAlreadyAnswered",
         {{"", kGreeting}, {"POST\r\n", "340 go\r\n"}, {"Subject: x\r\n", "441 too late\r\n"}},
         "",
         "",
         "POST\r\nSubject: x\r\n",
         true,
         ""},
        {"AfterAPostPipelined",
         {{"", kGreeting}, {"POST\r\nSubject: x\r\n", "340 go\r\n"}},
         "",
         "",
         "POST\r\nSubject: x\r\n",
         true,
         ""},
        // DATE went in its place, and GROUP after it, but the block before
        // them is one the model cannot frame: DATE's reply reaches the
        // newsreader as it came.
        {"WaitingWhenTheModelGivesUp",
         {{"", kGreeting}},
         "XZVER 1\r\n",
         kXzver + kDate + group,
         "XZVER 1\r\n" + kStandIn + after,
         true,
         ""},
    };
}

TEST(ConversationHeld, NoSpellingReachesTheServerInAnyState) {
    for (const TSpelling& spelling : kSpellings) {
        const std::string line(spelling.Line, spelling.Length ? spelling.Length : std::strlen(spelling.Line));
        for (const THeldState& state : HeldStates()) {
            std::vector<TStep> steps = state.Before;
            steps.push_back({state.Lead + line + "GROUP a.b\r\n", state.Replies});
            std::string newsreader = Joined(state.Before, &TStep::Replies);
            if (state.Refused) {
                newsreader += state.Replies;
            } else {
                if (state.Before.empty()) newsreader += kGreeting;
                const std::size_t mark = state.NewsreaderTail.find('\x01');
                newsreader += state.NewsreaderTail.substr(0, mark) + Unavailable(spelling.Name) +
                              state.NewsreaderTail.substr(mark + 1);
            }
            std::vector<std::size_t> cuts{kByteByByte};
            for (std::size_t cut = 0; cut <= LongestCut(steps); ++cut) cuts.push_back(cut);
            for (const std::size_t cut : cuts) {
                const TRecordingSink sink = Converse(steps, cut);
                ASSERT_EQ(sink.Server, state.Server)
                    << state.Name << ", " << spelling.Name << ", cut at " << cut;
                ASSERT_EQ(sink.Newsreader, newsreader)
                    << state.Name << ", " << spelling.Name << ", cut at " << cut;
                ASSERT_EQ(sink.Ends.size(), state.Refused ? 1u : 0u) << state.Name << ", cut at " << cut;
                if (state.Refused) {
                    ASSERT_TRUE(sink.Ends[0].starts_with(std::string(spelling.Name) + " was not passed on"))
                        << sink.Ends[0];
                }
            }
        }
    }
}

// A line whose start is blanks and a held command's first letters for
// longer than the model keeps is refused too, and a long argument does
// not let COMPRESS through.
TEST(ConversationHeld, LongLinesAreHeldToo) {
    const std::string blanks(TConversation::kCommandLineLimit, ' ');
    const std::string stars(2 * TConversation::kCommandLineLimit, '*');
    const std::pair<std::string, std::string> cases[] = {
        {blanks + "COMPRESS\r\n", "501 Varnel: command line too long\r\n"},
        {"COMPRESS " + stars + "\r\n", k502},
    };
    for (const auto& [line, answer] : cases) {
        for (const std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{600}, kByteByByte}) {
            const TRecordingSink sink = Converse({{"", kGreeting}, {line, kDate}}, cut);
            EXPECT_EQ(sink.Server, kStandIn) << "cut at " << cut;
            EXPECT_EQ(sink.Newsreader, kGreeting + answer) << "cut at " << cut;
        }
    }
}

// Replies whose shape is not the one the table expects: Varnel's 502 never
// lands inside one. The model gives up before writing it (DATE's reply then
// reaches the newsreader as it came, and the connection is to end), or it
// waits with the newsreader for a block that never ends.
struct TOddShapeCase {
    const char* Name;
    std::string Requests;  // before COMPRESS
    std::string Replies;   // the odd reply, then DATE's
    bool GivesUp;
};

class ConversationOddShape : public testing::TestWithParam<TOddShapeCase> {};

TEST_P(ConversationOddShape, No502InsideAnotherReply) {
    const TOddShapeCase& c = GetParam();
    const std::vector<TStep> steps = {{"", kGreeting}, {c.Requests + "COMPRESS DEFLATE\r\n", c.Replies}};
    std::vector<std::size_t> cuts{kByteByByte};
    for (std::size_t cut = 0; cut <= LongestCut(steps); ++cut) cuts.push_back(cut);
    for (const std::size_t cut : cuts) {
        const TRecordingSink sink = Converse(steps, cut);
        EXPECT_EQ(sink.Server, c.Requests + kStandIn) << "cut at " << cut;
        EXPECT_EQ(sink.Newsreader, kGreeting + c.Replies) << "cut at " << cut;
        EXPECT_EQ(sink.Ends.size(), c.GivesUp ? 1u : 0u) << "cut at " << cut;
        EXPECT_EQ(sink.Notes.size(), c.GivesUp ? 1u : 0u) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationOddShape,
    testing::Values(
        TOddShapeCase{"ListAnswered202WithABlock", "LIST ACTIVE\r\n", "202 here:\r\n OVER\r\n.\r\n" + kDate,
                      true},
        TOddShapeCase{"GroupAnsweredWithABlock", "GROUP a\r\n", "211 2 1 2 a\r\n1\r\n2\r\n.\r\n" + kDate,
                      true},
        TOddShapeCase{"InformationBeforeDatesReply", "DATE\r\n", "100 one moment\r\n" + kDate + kDate, true},
        TOddShapeCase{"DotAfterAStatReply", "STAT 1\r\n", "223 1 <a@b>\r\n.\r\n" + kDate, true},
        TOddShapeCase{"ListAnswered215WithoutABlock", "LIST\r\n", "215 list follows\r\n" + kDate, false}),
    [](const testing::TestParamInfo<TOddShapeCase>& param) { return std::string(param.param.Name); });

// Where the model cannot be sure, the server's bytes from there on pass as
// they came, and the log is told once; the newsreader's lines go on as they
// came but for the commands Varnel holds.
struct TFallbackCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::string Server;
};

class ConversationFallback : public testing::TestWithParam<TFallbackCase> {};

TEST_P(ConversationFallback, PassesEverythingOnAndSaysSoOnce) {
    const TFallbackCase& c = GetParam();
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}, kByteByByte}) {
        const TRecordingSink sink = Converse(c.Steps, cut);
        EXPECT_EQ(sink.Newsreader, Joined(c.Steps, &TStep::Replies)) << "cut at " << cut;
        EXPECT_EQ(sink.Server, c.Server) << "cut at " << cut;
        EXPECT_EQ(sink.Notes.size(), 1u) << "cut at " << cut;
        EXPECT_TRUE(sink.Ends.empty()) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationFallback,
    testing::Values(
        // XZVER's 224 carries binary data the model cannot frame.
        TFallbackCase{"UnknownMultiLineReply",
                      {{"", kGreeting}, {"XZVER 1-2\r\n", kXzver}, {"XZVER 3\r\n\r\n", kXzver}},
                      "XZVER 1-2\r\nXZVER 3\r\n\r\n"},
        TFallbackCase{"StatusLineWithoutCode", {{"", kGreeting}, {"DATE\r\n", "11 x\r\n"}}, "DATE\r\n"},
        TFallbackCase{
            "ReplyNobodyAskedFor", {{"", kGreeting + "211 1 1 1 a\r\n"}, {"DATE\r\n", kDate}}, "DATE\r\n"},
        TFallbackCase{
            "CodeTheCommandDoesNotHave", {{"", kGreeting}, {"DATE\r\n", "211 1 1 1 a\r\n"}}, "DATE\r\n"},
        TFallbackCase{"NewsreaderGoesOnBeforeThePostIsAnswered",
                      {{"", kGreeting}, {"POST\r\nSubject: x\r\n", "340 go\r\n"}},
                      "POST\r\nSubject: x\r\n"}),
    [](const testing::TestParamInfo<TFallbackCase>& param) { return std::string(param.param.Name); });

// Relaying byte for byte, a CAPABILITIES list still loses COMPRESS and
// STARTTLS: its "101" line opens it, its "." line closes it; other lines
// and blocks pass as they came, lines looking like capabilities included.
TEST(ConversationFallback, CapabilitiesStayFiltered) {
    const std::string caps = "101 Capability list:\r\nVERSION 2\r\nCOMPRESS DEFLATE\r\nSTARTTLS\r\n.\r\n";
    const std::string filtered = "101 Capability list:\r\nVERSION 2\r\n.\r\n";
    const std::string body = "222 0 <a@b>\r\nSTARTTLS\r\n.\r\n";
    const std::vector<TStep> steps = {{"", kGreeting},
                                      {"XZVER 1\r\nCAPABILITIES\r\n", kXzver + kCapabilities},
                                      {"BODY <a@b>\r\nCAPABILITIES\r\nXZVER 2\r\n", body + caps + kXzver},
                                      {"BODY <a@b>\r\n", body}};
    std::string expected = kGreeting;
    for (const std::string* part : {&kXzver, &kFilteredCapabilities, &body, &filtered, &kXzver, &body})
        expected += *part;
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{30}, kByteByByte}) {
        const TRecordingSink sink = Converse(steps, cut);
        EXPECT_EQ(sink.Newsreader, expected) << "cut at " << cut;
        EXPECT_EQ(sink.Notes.size(), 1u);
    }
}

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
// other goes on as it comes, however long, and is still followed.
TEST(Conversation, LinesGoOnAsTheyComeUnlessTheyMayBeHeld) {
    const std::string line = "XPAT Subject 1- " + std::string(TConversation::kCommandLineLimit, '*') + "\r\n";
    TRecordingSink sink;
    TConversation conversation(sink);
    conversation.Replies(kGreeting);
    conversation.Requests(line.substr(0, 3));
    EXPECT_EQ(sink.Server, "XPA");
    conversation.Requests(line.substr(3, 500));
    conversation.Requests(line.substr(503));
    EXPECT_EQ(sink.Server, line);
    conversation.Requests(" compres");
    EXPECT_EQ(sink.Server, line);  // may yet be COMPRESS
    conversation.Requests("sion\r\n");
    EXPECT_EQ(sink.Server, line + " compression\r\n");
    conversation.Replies("221 matches\r\n1 x\r\n.\r\n500 what?\r\n");
    EXPECT_EQ(sink.Newsreader, kGreeting + "221 matches\r\n1 x\r\n.\r\n500 what?\r\n");
    EXPECT_TRUE(sink.Notes.empty());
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

// The subjects MIME output remembers: OVER and XOVER lines, HDR and XHDR
// lines of the Subject field, and the group the last "211" named, wherever
// the reads cut them; nothing while the model does not follow listings.
TEST(ConversationListings, LinesOfSubjectListingsAndTheGroupReachTheSink) {
    const std::string longLine = "3 " + std::string(2 * TConversation::kListingLineKeep, 's');
    const std::vector<TStep> steps = {
        {"", kGreeting},
        {"GROUP alt.test\r\n", "211 3 1 3 alt.test\r\n"},
        {"XOVER 1-2\r\n", "224 overview\r\n1\tyEnc a\tp\td\t<a@b>\t\t9\t1\r\n2\tplain\r\n.\r\n"},
        {"hdr subject 3\r\n", "225 headers\r\n" + longLine + "\r\n.\r\n"},
        {"HDR From 3\r\n", "225 headers\r\n3 poster\r\n.\r\n"},
        {"LISTGROUP other.group\r\n", "211 1 5 5 other.group\r\n5\r\n.\r\n"},
        {"XHDR Subject 5\r\n", "221 headers\r\n5 yEnc b\r\n.\r\n"},
    };
    const std::vector<std::string> expected = {
        "overview 1\tyEnc a\tp\td\t<a@b>\t\t9\t1", "overview 2\tplain",
        "subjects " + longLine.substr(0, TConversation::kListingLineKeep), "subjects 5 yEnc b"};
    for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{30}, kByteByByte}) {
        for (const bool follow : {true, false}) {
            TRecordingSink sink;
            TConversation conversation(sink);
            conversation.FollowListings(follow);
            std::vector<std::string> groups;
            for (const TStep& step : steps) {
                conversation.Requests(step.Requests);
                const std::size_t piece = cut == kByteByByte ? 1 : cut == 0 ? step.Replies.size() : cut;
                for (std::size_t at = 0; at < step.Replies.size(); at += piece)
                    conversation.Replies(TByteView(step.Replies).substr(at, piece));
                groups.emplace_back(conversation.Group());
            }
            EXPECT_EQ(sink.Listings, follow ? expected : std::vector<std::string>{}) << cut;
            EXPECT_EQ(groups, (std::vector<std::string>{"", "alt.test", "alt.test", "alt.test", "alt.test",
                                                        "other.group", "other.group"}));
            EXPECT_EQ(sink.Newsreader, Joined(steps, &TStep::Replies));
        }
    }
}

}  // namespace
}  // namespace varnel
