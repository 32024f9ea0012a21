// MIME output: what Python's email parser (a strict MIME reader) makes of
// the articles the transcoder writes, HEAD, BODY and ARTICLE agreeing, the
// boundary kept out of every part, and the stream the same however the
// reads cut it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "transcode/mime_header.h"
#include "transcode/mime_verdicts.h"
#include "transcode/reply_transcoder.h"
#include "transcode_test_support.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

using TReply = TReplyTranscoder::TArticleReply;

const std::filesystem::path kSamples = std::filesystem::path(VARNEL_TESTDATA_DIR) / "yenc";
constexpr TTranscodeOptions kMime{.Decode = true, .CheckCrc = true, .Attachments = TAttachments::Mime};
constexpr TTranscodeOptions kUU{.Decode = true, .CheckCrc = true, .Attachments = TAttachments::UU};

// An article as the server holds it: header lines, then body lines, CR LF
// after each, not yet dot-stuffed.
struct TArticleText {
    std::string Header;  // without the empty line
    std::string Body;
    std::string MessageId;
};

TArticleText SplitArticle(const std::string& article) {
    const std::size_t end = article.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    TArticleText text{article.substr(0, end + 2), article.substr(end + 4), {}};
    const std::size_t id = text.Header.find("Message-ID: ");
    if (id != std::string::npos)
        text.MessageId = text.Header.substr(id + 12, text.Header.find("\r\n", id) - id - 12);
    return text;
}

// Lines as the server sends them: dot-stuffed, and the "." line after.
std::string AsSent(const std::string& lines) {
    std::string sent;
    for (const auto& line : SplitCrLfLines(lines)) sent += DotStuffed(line) + "\r\n";
    return sent + ".\r\n";
}

std::string HeaderOf(TArticleText& article, const std::string& subject) {
    return Cat("From: poster@example.net\r\nNewsgroups: alt.binaries.test\r\nSubject: ", subject,
               "\r\nMessage-ID: ", article.MessageId, "\r\nLines: 3\r\n");
}

// A post of file in parts, each an article of its own with a header.
std::vector<TArticleText> Post(const std::string& file, const std::string& name, std::size_t parts,
                               const std::string& text = "A file for you.\r\n") {
    std::vector<TArticleText> articles;
    int number = 0;
    for (const auto& lines : YEncPost(file, name, parts)) {
        TArticleText article;
        article.MessageId = "<part" + std::to_string(++number) + "." + std::to_string(file.size()) + "@test>";
        article.Header = HeaderOf(article, "[1/1] - \"" + name + "\" yEnc (" + std::to_string(number) + "/" +
                                               std::to_string(parts) + ")");
        article.Body = text;
        for (const auto& line : lines) {
            if (line == ".") break;
            // The writer dot-stuffed; AsSent does that here.
            article.Body += (line.starts_with("..") ? line.substr(1) : line) + "\r\n";
        }
        articles.push_back(std::move(article));
    }
    return articles;
}

// One connection's transcoder, fed a reply (its status line, then its data
// block cut before each offset in cuts), giving what the newsreader keeps of
// the data block. Connections share the verdicts, as in a relay service.
class MimeOutput : public ::testing::Test {
protected:
    std::string Run(TReply reply, const TArticleText& article, const std::string& block,
                    TTranscodeOptions options = kMime, const std::vector<std::size_t>& cuts = {},
                    TTranscodeIndicator* indicator = nullptr) {
        TNullTranscodeIndicator none;
        TReplyTranscoder transcoder(indicator ? *indicator : none);
        transcoder.SetOptions(options);
        transcoder.SetVerdicts(&Verdicts);
        std::string status;
        transcoder.Feed("220 3000 " + article.MessageId + "\r\n", status);
        transcoder.BeginArticle(reply, article.MessageId,
                                ArticleKeysOf(article.MessageId, "alt.test", "3000"));
        std::string out;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            transcoder.Feed(TByteView(block).substr(from, cut - from), out);
            from = cut;
        }
        transcoder.Feed(TByteView(block).substr(from), out);
        return out;
    }
    std::string Article(const TArticleText& article, TTranscodeOptions options = kMime) {
        return AsReceivedBody(
            Run(TReply::Article, article, AsSent(article.Header + "\r\n" + article.Body), options));
    }

    TMimeVerdicts Verdicts;
};

struct TPart {
    bool Attachment = false;
    std::string Name;
    std::string Type;
    std::string Bytes;
    std::string Compat32Name;  // the parser's older policy's name
    std::string PlainName;     // what a reader that knows no RFC 2231 takes
    std::string Charset;       // a text part's
};

struct TParsed {
    bool Multipart = false;
    int Defects = -1;
    std::vector<TPart> Parts;

    std::vector<TPart> Attachments() const {
        std::vector<TPart> found;
        for (const auto& part : Parts)
            if (part.Attachment) found.push_back(part);
        return found;
    }
};

// What Python's email parser finds in message.
TParsed ParseWithPython(const std::string& message) {
    TTempFolder folder;
    WriteWholeFile(folder.Path() / "message.eml", message);
    const std::string command =
        Cat("python3 '", VARNEL_MIME_PARTS_SCRIPT, "' '", (folder.Path() / "message.eml").string(), "' '",
            folder.Path().string(), "' > '", (folder.Path() / "listing").string(), "'");
    TParsed parsed;
    EXPECT_EQ(std::system(command.c_str()), 0) << "the email parser failed";
    std::istringstream listing(ReadWholeFile(folder.Path() / "listing"));
    for (std::string line; std::getline(listing, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields[0] == "multipart") parsed.Multipart = fields[1] == "1";
        if (fields[0] == "defects") parsed.Defects = std::stoi(fields[1]);
        fields.resize(6);
        if (fields[0] == "attachment")
            parsed.Parts.push_back(
                {true, fields[1], fields[2], ReadWholeFile(fields[3]), fields[4], fields[5], {}});
        if (fields[0] == "text")
            parsed.Parts.push_back({false, "", fields[1], ReadWholeFile(fields[2]), {}, {}, fields[3]});
    }
    return parsed;
}

// The boundary stands only in the delimiter lines and the Content-Type
// field, and no line of the body is over 78 bytes (the header's are the
// poster's).
void ExpectWellFormed(const std::string& message, const std::string& messageId) {
    const std::string boundary(BoundaryView(MimeBoundaryOf(messageId)));
    bool inBody = false;
    for (const auto& line : SplitCrLfLines(message)) {
        inBody = inBody || line.empty();
        EXPECT_TRUE(!inBody || line.size() <= 78) << line;
        if (line.find(boundary) == std::string::npos) continue;
        EXPECT_TRUE(line == "--" + boundary || line == "--" + boundary + "--" ||
                    line == "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"")
            << "the boundary inside a part: " << line;
    }
}

TEST_F(MimeOutput, SinglePartSampleGivesOneAttachmentThatIsTheFile) {
    const TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    TRecordingIndicator indicator;
    const std::string message = AsReceivedBody(
        Run(TReply::Article, article, AsSent(article.Header + "\r\n" + article.Body), kMime, {}, &indicator));
    // The row and the log hear of the block as with UU.
    ASSERT_EQ(indicator.Checks.size(), 1u);
    EXPECT_EQ(indicator.Checks[0].Result, TBlockResult::Correct);
    EXPECT_TRUE(indicator.Checks[0].FileName.starts_with("testfile.txt"));
    ExpectWellFormed(message, article.MessageId);
    const TParsed parsed = ParseWithPython(message);
    EXPECT_TRUE(parsed.Multipart);
    EXPECT_EQ(parsed.Defects, 0);
    const auto attachments = parsed.Attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].Name, "testfile.txt");
    EXPECT_EQ(attachments[0].Type, "text/plain");
    EXPECT_TRUE(attachments[0].Bytes == ReadWholeFile(kSamples / "testfile.txt"));
    // The poster's signature line before the block, in a text part of its own.
    ASSERT_EQ(parsed.Parts.size(), 2u);
    EXPECT_EQ(parsed.Parts[0].Bytes, "-- ");
}

TEST_F(MimeOutput, HeaderKeepsEveryOtherLineAndMovesTheCharset) {
    TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    const std::string original = article.Header;
    article.Header +=
        "Content-Type: text/plain;\r\n charset=\"ISO-8859-1\"\r\nContent-Transfer-Encoding: 8bit\r\n";
    const std::string message = Article(article);
    const std::string boundary(BoundaryView(MimeBoundaryOf(article.MessageId)));
    EXPECT_EQ(
        message.substr(0, message.find("\r\n\r\n") + 2),
        original + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n");
    EXPECT_NE(message.find("Content-Type: text/plain; charset=ISO-8859-1\r\n"), std::string::npos);
    EXPECT_EQ(ParseWithPython(message).Defects, 0);
}

struct TCharsetCase {
    std::string ContentType;  // the post's, if any
    std::string Text;
    std::string Charset;  // the text part's
};

// The text part says the charset the post said, and none where the post
// said none: a post without one never claimed us-ascii, so the reader keeps
// its own fallback for 8-bit text, and the bytes come back as they were.
TEST_F(MimeOutput, TextPartSaysOnlyThePostsCharset) {
    const std::vector<TCharsetCase> cases = {
        {"", "plain words\r\n", ""},
        {"",
         "gr\xFC\xDF"
         "e, caf\xC3\xA9\r\n",
         ""},
        {"Content-Type: text/plain\r\n", "caf\xC3\xA9\r\n", ""},
        {"Content-Type: text/plain; charset=UTF-8; format=flowed\r\n", "caf\xC3\xA9\r\n", "UTF-8"},
    };
    const std::string file = RandomBytes(500, 13);
    for (const auto& c : cases) {
        TArticleText article = Post(file, "data.bin", 1, c.Text)[0];
        article.Header += c.ContentType;
        const TParsed parsed = ParseWithPython(Article(article));
        EXPECT_EQ(parsed.Defects, 0) << c.Text;
        ASSERT_EQ(parsed.Parts.size(), 2u) << c.Text;
        EXPECT_EQ(parsed.Parts[0].Charset, c.Charset) << c.Text;
        EXPECT_EQ(parsed.Parts[0].Bytes + "\r\n", c.Text);
    }
}

TEST_F(MimeOutput, PartsOfAPostAreNamedInOrderAndJoinToTheFile) {
    std::string joined;
    std::vector<std::string> names;
    for (const char* sample : {"00000020.ntx", "00000021.ntx"}) {
        const TArticleText article = SplitArticle(ReadWholeFile(kSamples / sample));
        const std::string message = Article(article);
        ExpectWellFormed(message, article.MessageId);
        const TParsed parsed = ParseWithPython(message);
        EXPECT_EQ(parsed.Defects, 0);
        for (const auto& part : parsed.Attachments()) {
            names.push_back(part.Name + " " + part.Type);
            joined += part.Bytes;
        }
    }
    // The samples give no total.
    EXPECT_EQ(names, (std::vector<std::string>{"joystick.jpg.001 application/octet-stream",
                                               "joystick.jpg.002 application/octet-stream"}));
    EXPECT_TRUE(joined == ReadWholeFile(kSamples / "joystick.jpg"));

    const std::string file = RandomBytes(5000, 7);
    const auto articles = Post(file, "photo.jpg", 12);
    EXPECT_EQ(ParseWithPython(Article(articles[2])).Attachments()[0].Name, "photo.jpg.003-of-012");
    const auto whole = Post(file, "photo.jpg", 1);
    EXPECT_EQ(ParseWithPython(Article(whole[0])).Attachments()[0].Type, "image/jpeg");
}

struct TNameCase {
    std::string Name;
    std::string PlainName;   // what a reader that knows no RFC 2231 saves it as
    std::string ParsedName;  // the parsers' name where it is not Name
};

// Each parser policy takes the name itself; a reader that knows no RFC 2231
// (slrn's decoder) gets a plain stand-in that keeps the name's end.
TEST_F(MimeOutput, FileNamesRoundTrip) {
    const std::string file = RandomBytes(3000, 11);
    const std::vector<TNameCase> cases = {
        {"plain name.jpg", "plain name.jpg", {}},
        {"caf\xC3\xA9.bin", "caf_.bin", {}},
        {"caf\xE9.bin", "caf_.bin", "caf\xC3\xA9.bin"},  // Latin-1, not UTF-8
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x93 \xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg",
         "Gr__e _ ____.jpg",
         {}},
        {"say \"cheese\" \\ now.png", "say _cheese_ _ now.png", {}},
        {"ein sehr langer Dateiname mit Umlauten \xC3\xA4\xC3\xB6\xC3\xBC, der \xC3\xBC"
         "ber mehrere Zeilen geht.pdf",
         "ein sehr langer Dateiname mit Umlauten _rere Zeilen geht.pdf",
         {}},
        {"a plain name that is long enough to need more than one line of its own.zip",
         "a plain name that is long enough to nee_ line of its own.zip",
         {}},
    };
    for (const auto& c : cases) {
        const auto post = Post(file, c.Name, 1);
        const std::string message = Article(post[0]);
        ExpectWellFormed(message, post[0].MessageId);
        const TParsed parsed = ParseWithPython(message);
        EXPECT_EQ(parsed.Defects, 0) << c.Name;
        ASSERT_EQ(parsed.Attachments().size(), 1u) << c.Name;
        const TPart part = parsed.Attachments()[0];
        const std::string decoded = c.ParsedName.empty() ? c.Name : c.ParsedName;
        EXPECT_EQ(part.Name, decoded);
        EXPECT_EQ(part.Compat32Name, decoded);
        EXPECT_EQ(part.PlainName, c.PlainName) << c.Name;
        EXPECT_TRUE(part.Bytes == file) << c.Name;
    }
    // A part of a long name keeps its number in the stand-in.
    const auto parts = Post(file, std::string(70, 'x') + "\xC3\xA9.jpg", 12);
    EXPECT_EQ(ParseWithPython(Article(parts[2])).Attachments()[0].PlainName,
              std::string(39, 'x') + "_xxxx_.jpg.003-of-012");
}

// The poster's lines: whatever they hold, no delimiter comes of them, and
// the text part gives them back.
TEST_F(MimeOutput, PosterTextCannotCloseAPart) {
    const std::string file = RandomBytes(1000, 3);
    const std::string boundary(BoundaryView(MimeBoundaryOf("<part1.1000@test>")));
    const std::string text = Cat("--", boundary, "\r\n--", boundary, "--\r\n=_Varnel_ and ==\r\n",
                                 ".a line that starts with a dot\r\n.\r\n", std::string(200, 'x'),
                                 "\r\ntrailing blanks \t\r\n\xE4\xF6\xFC 8-bit\r\n");
    TArticleText article = Post(file, "data.bin", 1, text)[0];
    article.Header += "Content-Type: text/plain; charset=ISO-8859-1\r\n";
    const std::string message = Article(article);
    ExpectWellFormed(message, article.MessageId);
    const TParsed parsed = ParseWithPython(message);
    EXPECT_EQ(parsed.Defects, 0);
    ASSERT_EQ(parsed.Parts.size(), 2u);
    // The delimiter takes the last line end of the text before it.
    EXPECT_EQ(parsed.Parts[0].Bytes + "\r\n", text);
    EXPECT_TRUE(parsed.Parts[1].Bytes == file);
}

TEST_F(MimeOutput, BlockCutShortIsAValidPartAndANote) {
    const std::string file = RandomBytes(4000, 5);
    TArticleText article = Post(file, "cut.bin", 1)[0];
    // Half the data lines, no "=yend".
    const auto lines = SplitCrLfLines(article.Body);
    article.Body.clear();
    for (std::size_t i = 0; i < lines.size() / 2; ++i) article.Body += lines[i] + "\r\n";
    TRecordingIndicator indicator;
    const std::string message = AsReceivedBody(
        Run(TReply::Article, article, AsSent(article.Header + "\r\n" + article.Body), kMime, {}, &indicator));
    ExpectWellFormed(message, article.MessageId);
    const TParsed parsed = ParseWithPython(message);
    EXPECT_EQ(parsed.Defects, 0);
    ASSERT_EQ(parsed.Parts.size(), 3u);
    const std::string& came = parsed.Parts[1].Bytes;
    EXPECT_TRUE(!came.empty() && file.starts_with(came));
    EXPECT_EQ(parsed.Parts[2].Bytes,
              "Varnel: cut.bin ended before its =yend line; the attachment holds the " +
                  std::to_string(came.size()) + " bytes that came.");
    ASSERT_EQ(indicator.Checks.size(), 1u);
    EXPECT_EQ(indicator.Checks[0].Result, TBlockResult::Incomplete);
}

TEST_F(MimeOutput, HeadThenBodyGivesWhatArticleGives) {
    const TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    const std::string head = AsReceivedBody(Run(TReply::Head, article, AsSent(article.Header)));
    const std::string body = AsReceivedBody(Run(TReply::Body, article, AsSent(article.Body)));
    EXPECT_EQ(head + "\r\n" + body, Article(article));
    EXPECT_NE(head.find("MIME-Version: 1.0\r\n"), std::string::npos);
}

TEST_F(MimeOutput, BodyOfAnUnknownArticleGetsUU) {
    const TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    const std::string uu = Run(TReply::Body, article, AsSent(article.Body), kUU);
    EXPECT_EQ(Run(TReply::Body, article, AsSent(article.Body)), uu);
    EXPECT_NE(uu.find("begin 644 testfile.txt"), std::string::npos);
    // A subject without yEnc: the header and the body as with UU.
    TArticleText plain = article;
    plain.Header.replace(plain.Header.find("Subject: "), 9, "Subject: none ");
    for (std::size_t at; (at = plain.Header.find("yEnc")) != std::string::npos;)
        plain.Header.replace(at, 4, "file");
    plain.MessageId = "<other@test>";
    EXPECT_EQ(Article(plain), Article(plain, kUU));
    EXPECT_EQ(AsReceivedBody(Run(TReply::Body, plain, AsSent(plain.Body))),
              AsReceivedBody(Run(TReply::Body, plain, AsSent(plain.Body), kUU)));
}

TEST_F(MimeOutput, OverviewAndSubjectListingsDecideTheBody) {
    const TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    Verdicts.RememberOverviewLine("3000\tyEnc test (1)\tposter\tdate\t" + article.MessageId + "\t\t959\t16",
                                  "alt.test");
    EXPECT_NE(Run(TReply::Body, article, AsSent(article.Body)).find("Content-Transfer-Encoding: base64"),
              std::string::npos);
    // By number in the group, from an HDR listing.
    TMimeVerdicts fresh;
    fresh.RememberSubjectLine("3000 yEnc test (1)", "alt.test");
    EXPECT_TRUE(fresh.Recall(ArticleKeysOf("<unknown@test>", "alt.test", "3000")).value().Mime);
    EXPECT_FALSE(fresh.Recall(ArticleKeysOf({}, "alt.other", "3000")).has_value());
    // A header's verdict stands against a listing's guess.
    TMimeVerdict no;
    fresh.Remember(ArticleKeysOf({}, "alt.test", "3001"), no, TVerdictSource::Header);
    fresh.RememberSubjectLine("3001 yEnc again", "alt.test");
    EXPECT_FALSE(fresh.Recall(ArticleKeysOf({}, "alt.test", "3001")).value().Mime);
}

// "<n@t>": an article of its own for each n.
TArticleKeys KeysOf(std::size_t n) {
    return ArticleKeysOf(Cat("<", std::to_string(n), "@t>"), {}, {});
}

TEST_F(MimeOutput, VerdictsStayWithinTheirTable) {
    TMimeVerdict yes;
    yes.Mime = true;
    const std::size_t count = 3 * TMimeVerdicts::kEntries;
    for (std::size_t i = 0; i < count; ++i) Verdicts.Remember(KeysOf(i), yes, TVerdictSource::Header);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) kept += Verdicts.Recall(KeysOf(i)).has_value() ? 1u : 0u;
    EXPECT_LE(kept, TMimeVerdicts::kEntries);
    // The newest are kept.
    EXPECT_TRUE(Verdicts.Recall(KeysOf(count - 1)).has_value());
}

TEST_F(MimeOutput, CutAnywhereGivesTheWholeOutput) {
    const TArticleText single = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    const TArticleText part = SplitArticle(ReadWholeFile(kSamples / "00000020.ntx"));
    for (const TArticleText* article : {&single, &part}) {
        const std::string block = AsSent(article->Header + "\r\n" + article->Body);
        const std::string whole = Run(TReply::Article, *article, block);
        for (std::size_t cut = 0; cut <= block.size(); ++cut)
            ASSERT_EQ(Run(TReply::Article, *article, block, kMime, {cut}), whole) << "cut before " << cut;
        // And cut at every byte at once.
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < block.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(Run(TReply::Article, *article, block, kMime, everyByte), whole);
    }
}

// A header past the hold limit passes as it came, for HEAD and ARTICLE alike.
TEST_F(MimeOutput, HeaderPastItsBoundPassesUnchanged) {
    TArticleText article = SplitArticle(ReadWholeFile(kSamples / "00000005.ntx"));
    for (int i = 0; i < 1100; ++i) article.Header += "X-Filler: " + std::string(60, 'f') + "\r\n";
    ASSERT_GT(article.Header.size(), TReplyTranscoder::kHeaderHoldLimit);
    EXPECT_EQ(Article(article), Article(article, kUU));
    EXPECT_EQ(AsReceivedBody(Run(TReply::Head, article, AsSent(article.Header))), article.Header);
}

struct TJudgeCase {
    const char* Name;
    std::string Header;
    bool Mime;
    std::string Charset;
};

TEST(MimeHeader, JudgedFromSubjectTypeAndEncoding) {
    const std::vector<TJudgeCase> cases = {
        {"yEnc in the subject", "Subject: pic (1/2) yEnc\r\n", true, ""},
        {"any case", "Subject: YENC test\r\n", true, ""},
        {"folded subject", "Subject: a long\r\n subject yenc\r\n", true, ""},
        {"no yEnc", "Subject: holiday pictures\r\n", false, ""},
        {"yEnc elsewhere", "Subject: plain\r\nX-Note: yEnc\r\n", false, ""},
        {"already multipart", "Subject: yEnc\r\nContent-Type: Multipart/Mixed; boundary=x\r\n", false, ""},
        {"charset quoted", "Subject: yEnc\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n", true, "UTF-8"},
        {"charset folded",
         "subject: yEnc\r\ncontent-type: text/plain;\r\n\tformat=flowed; CHARSET=koi8-r\r\n", true, "koi8-r"},
        {"charset not a token", "Subject: yEnc\r\nContent-Type: text/plain; charset=\"a b\"\r\n", true, ""},
        {"8bit", "Subject: yEnc\r\nContent-Transfer-Encoding: 8bit\r\n", true, ""},
        {"quoted-printable body", "Subject: yEnc\r\nContent-Transfer-Encoding: quoted-printable\r\n", false,
         ""},
        {"base64 body", "Subject: yEnc\r\nContent-Transfer-Encoding: BASE64\r\n", false, ""},
    };
    for (const auto& c : cases) {
        const TMimeVerdict verdict = JudgeHeader(c.Header);
        EXPECT_EQ(verdict.Mime, c.Mime) << c.Name;
        EXPECT_EQ(verdict.CharsetView(), c.Charset) << c.Name;
    }
}

TEST(MimeHeader, BoundaryIsAFunctionOfTheMessageId) {
    const std::string a(BoundaryView(MimeBoundaryOf("<a@b>")));
    EXPECT_EQ(a, std::string(BoundaryView(MimeBoundaryOf("<a@b>"))));
    EXPECT_NE(a, std::string(BoundaryView(MimeBoundaryOf("<a@c>"))));
    EXPECT_TRUE(a.starts_with("=_Varnel_"));
    EXPECT_EQ(a.find_first_not_of("=_Varnel0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
