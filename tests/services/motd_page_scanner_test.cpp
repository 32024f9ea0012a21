/*
 * Checks how ScanMOTDPage turns a fetched page into window specs, each case comparing the whole
 * vector of windows with its labels. The PrintTo overloads let gtest print labels, windows and
 * cases readably when a comparison fails. Small builders keep the expected specs short.
 * CleanParagraphText, DateText, the site address builders and IsLatestVersionAnswer are checked by
 * their own table or plain tests.
 */
#include "services/motd_page_scanner.h"

#include <gtest/gtest.h>

#include <ostream>

#include "services/service_text.h"

namespace varnel {

// Declared in namespace varnel beside the spec types so gtest finds it by argument-dependent
// lookup; the URL is printed only for a link.
void PrintTo(const TMOTDLabelSpec& label, std::ostream* out) {
    *out << (label.Kind == TMOTDLabelSpec::TKind::Link ? "link" : "message") << "{"
         << testing::PrintToString(label.Text) << (label.Bold ? ", bold" : "")
         << (label.Kind == TMOTDLabelSpec::TKind::Link ? ", " + testing::PrintToString(label.URL) : "")
         << "}";
}

void PrintTo(const TMOTDWindowSpec& window, std::ostream* out) {
    *out << "window " << testing::PrintToString(window.Caption) << " "
         << testing::PrintToString(window.Labels);
}

namespace {

// Fields go in aggregate order Kind, Text, Bold, URL; a message's URL is empty.
TMOTDLabelSpec Message(TByteString text, bool bold = false) {
    return {TMOTDLabelSpec::TKind::Message, std::move(text), bold, {}};
}

// A link is never bold.
TMOTDLabelSpec Link(TByteString text, TByteString url) {
    return {TMOTDLabelSpec::TKind::Link, std::move(text), false, std::move(url)};
}

TMOTDWindowSpec Window(TByteString caption, std::vector<TMOTDLabelSpec> labels) {
    return {std::move(caption), std::move(labels)};
}

// Builds before, then unit count times, then after; "<html>", "<p>x</p>", 150 gives 150 paragraphs
// ahead of the closing part.
TByteString Repeated(TByteView before, TByteView unit, int count, TByteView after) {
    TByteString page(before);
    for (int i = 0; i < count; ++i) page.append(unit);
    return page.append(after);
}

struct TPageCase {
    const char* Name;
    TByteString Page;
    std::vector<TMOTDWindowSpec> Expected;
};

// Prints only the name, so a failure does not dump a long generated page.
void PrintTo(const TPageCase& c, std::ostream* out) {
    *out << c.Name;
}

class ScanMOTDPageTest : public testing::TestWithParam<TPageCase> {};

TEST_P(ScanMOTDPageTest, DescribesTheWindowsThePageAsksFor) {
    EXPECT_EQ(ScanMOTDPage(GetParam().Page), GetParam().Expected);
}

// The caption expected when no title is read inside the page's html block.
const TByteString kDefault = "Hollimer MOTD";

// Tag names match in any case, and text before the first tag yields no window. A paragraph whose
// tag carries attributes adds no label. A link inside a paragraph becomes its own label first,
// while the paragraph keeps the markup and turns its line end into a space. 150 paragraphs give
// kMOTDLabelLimit labels and drop the later link, and 25 blocks give kMOTDWindowLimit windows.
INSTANTIATE_TEST_SUITE_P(
    Pages, ScanMOTDPageTest,
    testing::Values(
        TPageCase{"CapitalTags",
                  "<HTML><TITLE>News</TITLE><P>Hello</P></HTML>",
                  {Window("News", {Message("Hello")})}},
        TPageCase{"NoTagAtAll", "just text, no markup", {}},
        // The first tag is read from the second character: "\n<html" matches nothing.
        TPageCase{"BlankLineBeforeHtml", "\r\n<html><p>Hi</p></html>", {}},
        TPageCase{"TextBeforeFirstTagSwallowsIt", "x<html><p>Hi</p></html>", {}},
        TPageCase{"AttributeOnParagraph", "<html><p class=\"x\">Hi</p></html>", {Window(kDefault, {})}},
        TPageCase{
            "BreakInAnyCase", "<html><p>one<Br>two</p></html>", {Window(kDefault, {Message("one\ntwo")})}},
        TPageCase{"SelfClosingBreakStaysText",
                  "<html><p>one<br/>two</p></html>",
                  {Window(kDefault, {Message("one<br/>two")})}},
        TPageCase{"LineEndAndSpaces",
                  "<html><p>one\r\n  two</p></html>",
                  {Window(kDefault, {Message("one  two")})}},
        TPageCase{"BoldComesFromTheClosingTag",
                  "<html><h2>a</h2><h1>b</p><p>c</h3></html>",
                  {Window(kDefault, {Message("a", true), Message("b"), Message("c", true)})}},
        TPageCase{"UnclosedParagraphIsReplaced",
                  "<html><p>first<p>second</p></html>",
                  {Window(kDefault, {Message("second")})}},
        TPageCase{"LinkAddressIsLowerCased",
                  "<html><a href=\"HTTP://Example.COM/News\">Read It</a></html>",
                  {Window(kDefault, {Link("Read It", "http://example.com/news")})}},
        TPageCase{"LinkWithoutQuotesHasNoAddress",
                  "<html><a href=http://x.org>Go</a></html>",
                  {Window(kDefault, {Link("Go", "")})}},
        TPageCase{"LinkInsideParagraph",
                  "<html><p>See <A HREF=\"http://a.org\">here</A>\r\nnow</p></html>",
                  {Window(kDefault, {Link("here", "http://a.org"),
                                     Message("See <A HREF=\"http://a.org\">here</A> now")})}},
        TPageCase{"TwoBlocksTwoWindows",
                  "<html><title>One</title><p>1</p></html>\r\n<html><p>2</p></html>",
                  {Window("One", {Message("1")}), Window(kDefault, {Message("2")})}},
        TPageCase{"CutOffInsideATag", "<html><p>hi</p></html", {}},
        TPageCase{"NeverClosed", "<html><p>hi</p>", {}},
        TPageCase{"TitleBeforeHtmlIsLost",
                  "<title>Early</title><html><p>x</p></html>",
                  {Window(kDefault, {Message("x")})}},
        TPageCase{"TitleIsNotCleaned", "<html><title>A\r\nB  C</title></html>", {Window("A\r\nB  C", {})}},
        TPageCase{"ParagraphOpenedBeforeHtmlGivesNoLabel", "<p>a<html>b</p></html>", {Window(kDefault, {})}},
        // A page of "<p>x</p>" made tens of thousands of labels.
        TPageCase{"LabelsPastTheCapAreDropped",
                  Repeated("<html>", "<p>x</p>", 150, "<a href=\"u\">y</a></html>"),
                  {Window(kDefault, std::vector<TMOTDLabelSpec>(kMOTDLabelLimit, Message("x")))}},
        TPageCase{"WindowsPastTheCapAreDropped", Repeated("", "<html><p>w</p></html>", 25, ""),
                  std::vector<TMOTDWindowSpec>(kMOTDWindowLimit, Window(kDefault, {Message("w")}))},
        TPageCase{"NonAsciiBytesPassThrough",
                  "<html><p>Gr\xfc\xdf"
                  "e \xc3\xa9</p></html>",
                  {Window(kDefault, {Message("Gr\xfc\xdf"
                                             "e \xc3\xa9")})}}),
    [](const testing::TestParamInfo<TPageCase>& testParam) { return std::string(testParam.param.Name); });

struct TCleanCase {
    const char* Name;
    TByteString Text;
    TByteString Expected;
};

void PrintTo(const TCleanCase& c, std::ostream* out) {
    *out << c.Name;
}

class CleanParagraphTextTest : public testing::TestWithParam<TCleanCase> {};

// Each replacement is one pass that does not rescan its own output. Three blanks keep two, and
// four become two, since each pair turns into one. In "\r\r\n" only the "\r\n" becomes a space. BR
// tags in any case become line feeds, while "<br >" stays.
TEST_P(CleanParagraphTextTest, ReplacesInOnePassEach) {
    EXPECT_EQ(CleanParagraphText(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CleanParagraphTextTest,
    testing::Values(TCleanCase{"TwoBlanks", "a  b", "a b"}, TCleanCase{"ThreeBlanks", "a   b", "a  b"},
                    TCleanCase{"FourBlanks", "a    b", "a  b"}, TCleanCase{"CrCrLf", "a\r\r\nb", "a\r b"},
                    TCleanCase{"TwoLf", "a\n\nb", "a b"}, TCleanCase{"BrTagsAnyCase", "x<BR><bR>y", "x\n\ny"},
                    TCleanCase{"BrWithBlankUntouched", "<br >", "<br >"}),
    [](const testing::TestParamInfo<TCleanCase>& testParam) { return std::string(testParam.param.Name); });

// Month, day, then four-digit year, each zero-padded; month 13 throws invalid_argument, and
// today's text is eight characters.
TEST(ServiceText, DateTextIsMonthDayYear) {
    EXPECT_EQ(DateText(2024, 1, 5), "01052024");
    EXPECT_EQ(DateText(1999, 12, 31), "12311999");
    EXPECT_THROW(DateText(2024, 13, 1), std::invalid_argument);
    EXPECT_EQ(TodayDateText().size(), 8u);
}

// Each path is appended straight after the site, which has no trailing slash here.
TEST(ServiceText, AddressesAreBuiltOnTheSite) {
    EXPECT_EQ(UpdateAddress("https://site.example", "1.2.3.4"),
              "https://site.example/varnel/updates/1.2.3.4");
    EXPECT_EQ(MOTDAddress("http://127.0.0.1:8080", "01052024"), "http://127.0.0.1:8080/motd/01052024.html");
}

// Only the exact string "0" means latest; line ends, spaces, extra zeros and the empty string do
// not.
TEST(ServiceText, OnlyABareZeroMeansLatest) {
    EXPECT_TRUE(IsLatestVersionAnswer("0"));
    for (const char* other : {"", "0\r\n", "0\n", " 0", "00", "1"}) {
        EXPECT_FALSE(IsLatestVersionAnswer(other)) << testing::PrintToString(other);
    }
}

}  // namespace
}  // namespace varnel
