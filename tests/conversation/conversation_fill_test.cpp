// The model's side of the fill servers: a 430 to a request by Message-ID
// (or a 423 to one by number) is offered to the sink and, once taken up,
// held with everything after it until the sink passes it on or another
// server's reply takes its place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "recording_sink.h"

namespace varnel {
namespace {

const std::string kGreeting = "200 news.example.net ready\r\n";
const std::string kDate = "111 20240101000000\r\n";
const std::string k430 = "430 no such article\r\n";
const std::string kFound = "220 0 <a@b>\r\nSubject: s\r\n\r\nbody\r\n.\r\n";

// Takes up every missing article, and says what it was asked to fill.
struct TFillingSink final : test::TRecordingSink {
    TConversation* Model = nullptr;
    bool TakeUp = true;
    std::vector<std::string> Missing;  // "ARTICLE <a@b>", "BODY 12 by number"

    bool ArticleMissing() override {
        Missing.push_back(std::string(Model->MissingCommand()) + " " + std::string(Model->MissingArticle()) +
                          (Model->MissingByNumber() ? " by number" : ""));
        return TakeUp;
    }
};

struct TFillRig {
    TFillingSink Sink;
    TConversation Model{Sink};
    TFillRig() {
        Sink.Model = &Model;
        Model.HoldMissing(true);
        Model.Replies(kGreeting);
        Sink.Newsreader.clear();
    }
    // Feeds bytes one at a time, as far as the model takes them: up to a
    // held reply, or to the end of a replacement.
    std::size_t ByteByByte(const std::string& bytes) {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            const bool replacing = Model.ReplacementOpen();
            if (Model.Replies(TByteView(bytes).substr(taken, 1)) != 1) break;
            ++taken;
            if (replacing && !Model.ReplacementOpen()) break;
        }
        return taken;
    }
};

// Which missing replies are held: by Message-ID a 430, by number a 423;
// any other pairing passes as it came.
struct THoldCase {
    const char* Name;
    std::string Request;
    std::string Reply;
    std::string Offered;  // empty: passed on without a word to the sink
};

class ConversationFillHold : public testing::TestWithParam<THoldCase> {};

TEST_P(ConversationFillHold, OnlyTheMissingRepliesAreOffered) {
    const THoldCase& row = GetParam();
    for (const bool byteByByte : {false, true}) {
        TFillRig rig;
        rig.Model.Requests(row.Request + "DATE\r\n");
        const std::string replies = row.Reply + kDate;
        const std::size_t taken = byteByByte ? rig.ByteByByte(replies) : rig.Model.Replies(replies);
        if (row.Offered.empty()) {
            EXPECT_EQ(taken, replies.size());
            EXPECT_EQ(rig.Sink.Newsreader, replies);
            EXPECT_TRUE(rig.Sink.Missing.empty());
            continue;
        }
        // Held: not a byte of it or after it has passed.
        EXPECT_EQ(taken, row.Reply.size());
        EXPECT_TRUE(rig.Model.MissingHeld());
        EXPECT_EQ(rig.Sink.Newsreader, "");
        EXPECT_EQ(rig.Sink.Missing, std::vector<std::string>{row.Offered});
        rig.Model.PassMissing();
        EXPECT_FALSE(rig.Model.MissingHeld());
        EXPECT_EQ(rig.Model.Replies(TByteView(replies).substr(taken)), kDate.size());
        EXPECT_EQ(rig.Sink.Newsreader, replies);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationFillHold,
    testing::Values(THoldCase{"ArticleById430", "ARTICLE <a@b>\r\n", k430, "ARTICLE <a@b>"},
                    THoldCase{"LowerCaseStat", "stat <a@b>\r\n", k430, "STAT <a@b>"},
                    THoldCase{"BodyByNumber423", "BODY 12\r\n", "423 no article with that number\r\n",
                              "BODY 12 by number"},
                    THoldCase{"Found", "HEAD <a@b>\r\n", "221 0 <a@b>\r\nSubject: s\r\n.\r\n", ""},
                    THoldCase{"ById423", "ARTICLE <a@b>\r\n", "423 no such number\r\n", ""},
                    THoldCase{"ByNumber430", "ARTICLE 12\r\n", k430, ""},
                    THoldCase{"CurrentArticle", "ARTICLE\r\n", "420 no current article\r\n", ""},
                    THoldCase{"OtherCommand", "XHDR Subject <a@b>\r\n", k430, ""}),
    [](const auto& row) { return std::string(row.param.Name); });

// A sink that does not take it up: the 430 goes on at once, and the replies
// after it in the same read with it.
TEST(ConversationFill, A430TheSinkDeclinesPassesAtOnce) {
    TFillRig rig;
    rig.Sink.TakeUp = false;
    rig.Model.Requests("ARTICLE <a@b>\r\nDATE\r\n");
    const std::string replies = k430 + kDate;
    EXPECT_EQ(rig.Model.Replies(replies), replies.size());
    EXPECT_FALSE(rig.Model.MissingHeld());
    EXPECT_EQ(rig.Sink.Newsreader, replies);
    EXPECT_EQ(rig.Sink.Missing.size(), 1u);
}

// The replacement is read up to its end and no further; the server's
// pipelined replies, held since the 430, follow it in their order.
TEST(ConversationFill, AReplacementTakesThe430sPlaceAndThePipelinedRepliesFollow) {
    for (const bool byteByByte : {false, true}) {
        TFillRig rig;
        rig.Model.Requests("ARTICLE <a@b>\r\nDATE\r\nSTAT <c@d>\r\n");
        const std::string replies = k430 + kDate + "223 0 <c@d>\r\n";
        const std::size_t held = rig.Model.Replies(replies);
        ASSERT_EQ(held, k430.size());
        rig.Model.ReplaceMissing();
        EXPECT_TRUE(rig.Model.ReplacementOpen());
        const std::string fill = kFound + "200 more than was asked\r\n";
        const std::size_t taken = byteByByte ? rig.ByteByByte(fill) : rig.Model.Replies(fill);
        EXPECT_EQ(taken, kFound.size());
        EXPECT_FALSE(rig.Model.ReplacementOpen());
        EXPECT_EQ(rig.Model.Replies(TByteView(replies).substr(held)), replies.size() - held);
        EXPECT_EQ(rig.Sink.Newsreader, kFound + kDate + "223 0 <c@d>\r\n");
        EXPECT_EQ(
            rig.Sink.Articles,
            std::vector<std::string>{"ARTICLE <a@b> " + std::to_string(kFound.size()) + " bytes, header 27"});
        EXPECT_TRUE(rig.Sink.Notes.empty());
    }
}

// Relaying byte for byte from a request (more commands waiting than the
// model keeps): a held 430 goes on then, and a replacement under way is
// still followed to its "." line, the server's bytes passing after it.
TEST(ConversationFill, GivingUpPassesTheHeld430AndFinishesAReplacement) {
    std::string flood;
    for (std::size_t i = 0; i < TConversation::kPendingLimit; ++i) flood += "DATE\r\n";

    TFillRig held;
    held.Model.Requests("ARTICLE <a@b>\r\n");
    ASSERT_EQ(held.Model.Replies(k430 + kDate), k430.size());
    held.Model.Requests(flood);
    EXPECT_TRUE(held.Model.Transparent());
    EXPECT_FALSE(held.Model.MissingHeld());
    EXPECT_FALSE(held.Model.ReplacementOpen());
    EXPECT_EQ(held.Sink.Newsreader, k430);
    EXPECT_EQ(held.Model.Replies(kDate), kDate.size());
    EXPECT_EQ(held.Sink.Newsreader, k430 + kDate);

    TFillRig replacing;
    replacing.Model.Requests("ARTICLE <a@b>\r\n");
    ASSERT_EQ(replacing.Model.Replies(k430 + kDate), k430.size());
    replacing.Model.ReplaceMissing();
    const std::size_t half = kFound.size() / 2;
    ASSERT_EQ(replacing.Model.Replies(kFound.substr(0, half)), half);
    replacing.Model.Requests(flood);
    EXPECT_TRUE(replacing.Model.Transparent());
    EXPECT_TRUE(replacing.Model.ReplacementOpen());
    EXPECT_EQ(replacing.Model.Replies(kFound.substr(half) + "200 more\r\n"), kFound.size() - half);
    EXPECT_FALSE(replacing.Model.ReplacementOpen());
    EXPECT_EQ(replacing.Model.Replies(kDate), kDate.size());
    EXPECT_EQ(replacing.Sink.Newsreader, kFound + kDate);
    EXPECT_EQ(replacing.Sink.Articles.size(), 1u);
}

}  // namespace
}  // namespace varnel
