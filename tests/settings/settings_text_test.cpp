// The text form of `varnel /settings`: every value prints as a line that
// reads back to the same bytes, and fixes apply all at once or not at all.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "settings/settings_command.h"
#include "settings/settings_operations.h"
#include "settings/settings_text.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

// LineCase is one row of the round-trip table: a registry value and the exact text line it must
// print as and parse back from. Title becomes the generated test's name.
struct LineCase {
    const char* Title;
    TRegistryValue Value;
    std::string Line;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.Title;
}

class SettingsLines : public ::testing::TestWithParam<LineCase> {};

// Checks both directions. Formatting Value must give Line exactly, and parsing Line must yield a
// Value line equal to the original, so a change to the printer has to be matched in the parser.
TEST_P(SettingsLines, PrintAndReadBackByteForByte) {
    EXPECT_EQ(FormatValueLine(GetParam().Value), GetParam().Line);
    const TSettingsLine parsed = ParseSettingsLine(GetParam().Line);
    EXPECT_EQ(parsed.Kind, TSettingsLine::TKind::Value);
    EXPECT_EQ(parsed.Value, GetParam().Value);
}

// A dword prints as eight lowercase hex digits of its 32-bit pattern, so -2 becomes fffffffe. Text
// prints quoted, with backslash escapes for quotes, backslashes and control bytes (a tab becomes
// \x09), and bytes 0x80 and above pass through as they are. REG_SZ data with a zero before its
// end, or with no ending zero, falls back to hex(1). So does a dword not four bytes long (hex(4)),
// and an expand string is always hex(2) with its ending zero, so such bytes still read back
// exactly.
const LineCase kLineCases[] = {
    {"Dword", {"Show Hints", REG_DWORD, DwordData(1)}, R"("Show Hints"=dword:00000001)"},
    {"NegativeDword", {"Top", REG_DWORD, DwordData(-2)}, R"("Top"=dword:fffffffe)"},
    {"String", {"Address0", REG_SZ, StringData("news.example.net")}, R"("Address0"="news.example.net")"},
    {"EmptyString", {"Address1", REG_SZ, StringData("")}, R"("Address1"="")"},
    {"Escapes",
     {"Quote \"me\"", REG_SZ, StringData("C:\\news\t\x7f\r\n")},
     R"("Quote \"me\""="C:\\news\x09\x7f\x0d\x0a")"},
    {"HighBytesStayAsTheyAre",
     {"Address2", REG_SZ, StringData("h\xc3\xa9te")},
     "\"Address2\"=\"h\xc3\xa9te\""},
    {"StringWithZeroInside",
     {"Odd", REG_SZ, std::string("ab\0cd\0", 6)},
     R"("Odd"=hex(1):61,62,00,63,64,00)"},
    {"StringWithoutZero", {"Odd", REG_SZ, "ab"}, R"("Odd"=hex(1):61,62)"},
    {"LongDword", {"Odd", REG_DWORD, std::string(5, '\1')}, R"("Odd"=hex(4):01,01,01,01,01)"},
    {"EmptyDword", {"Odd", REG_DWORD, ""}, R"("Odd"=hex(4):)"},
    {"ExpandString", {"Path", REG_EXPAND_SZ, StringData("%HOME%")}, R"("Path"=hex(2):25,48,4f,4d,45,25,00)"},
    {"Binary", {"Blob", REG_BINARY, std::string("\0\xff", 2)}, R"("Blob"=hex:00,ff)"},
};

// Each Title becomes a test name, so Titles must be unique and use only characters gtest accepts
// in names.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

// BadLineCase pairs a malformed line with the exact message its TSettingsError must carry.
struct BadLineCase {
    const char* Title;
    std::string Line;
    std::string Message;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const BadLineCase& c, std::ostream* out) {
    *out << c.Title;
}

class BadSettingsLines : public ::testing::TestWithParam<BadLineCase> {};

// The test passes only if parsing throws TSettingsError with the expected text. A normal return
// hits FAIL, and any other exception type escapes and fails the test too.
TEST_P(BadSettingsLines, SayWhatIsWrong) {
    try {
        (void)ParseSettingsLine(GetParam().Line);
        FAIL() << "accepted " << GetParam().Line;
    } catch (const TSettingsError& error) {
        EXPECT_EQ(error.what(), GetParam().Message);
    }
}

// Messages are matched exactly, and some reappear in the command tests below, so rewording one
// means updating both places. Here "dword:123456789" has nine digits, one over the limit,
// "hex:0,ff" has a one-digit byte, and "hex:00," ends in a comma with no byte after it.
const BadLineCase kBadLineCases[] = {
    {"UnquotedName", "Decode=dword:1", "expected a quoted name or text"},
    {"UnclosedName", R"("Decode=dword:1)", "missing closing quote"},
    {"NoEquals", R"("Decode" dword:1)", "expected '=' after the name"},
    {"UnknownKind", R"("Decode"=1)", R"(expected "text", dword:, hex:, hex(type): or -)"},
    {"DwordTooLong", R"("Decode"=dword:123456789)", "expected 1 to 8 hex digits"},
    {"DwordNotHex", R"("Decode"=dword:1g)", "expected hex digits, found 'g'"},
    {"BadEscape", R"("Address0"="a\qb")", "unknown escape '\\q'"},
    {"TextAfterString", R"("Address0"="a" x)", "unexpected text after the closing quote"},
    {"OddHex", R"("Blob"=hex:0,ff)", "expected two hex digits per byte"},
    {"TrailingComma", R"("Blob"=hex:00,)", "expected ',' between bytes"},
    {"UnclosedKey", R"([\Software\Hollimer\Varnel)", "a key line ends with ']'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadSettingsLines, ::testing::ValuesIn(kBadLineCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

// Lines starting with ';' or '#', even after blanks, and a lone CR all count as Blank. The CR
// after ']' is dropped from KeyPath, so files with CR LF endings parse, and "=-" marks the named
// value for removal.
TEST(SettingsLinesOther, CommentsBlanksKeysAndRemovals) {
    EXPECT_EQ(ParseSettingsLine("  ; note").Kind, TSettingsLine::TKind::Blank);
    EXPECT_EQ(ParseSettingsLine("# note").Kind, TSettingsLine::TKind::Blank);
    EXPECT_EQ(ParseSettingsLine("\r").Kind, TSettingsLine::TKind::Blank);
    const TSettingsLine key = ParseSettingsLine("[\\Software\\Hollimer\\Varnel]\r");
    EXPECT_EQ(key.Kind, TSettingsLine::TKind::Key);
    EXPECT_EQ(key.KeyPath, "\\Software\\Hollimer\\Varnel");
    const TSettingsLine removal = ParseSettingsLine(R"("Address12"=-)");
    EXPECT_EQ(removal.Kind, TSettingsLine::TKind::Remove);
    EXPECT_EQ(removal.Value.Name, "Address12");
}

using SettingsCommand = SettingsFolder;

// The listing is a comment line naming the database path, then the main key with its values in the
// order they were stored (not sorted), then the certificate key. The eight-byte REG_DWORD has the
// wrong size for dword:, so it prints as hex(4).
TEST_F(SettingsCommand, ListsEveryValueInStoredOrder) {
    StoreInteger("Show Hints", 1);
    StoreString("Address0", "news.example.net");
    Store({"Odd", REG_DWORD, std::string(8, '\0')});
    std::ostringstream out, err;
    EXPECT_EQ(ListSettings(out, err), 0);
    EXPECT_EQ(out.str(), "; Varnel settings in " + Database.string() +
                             "\n"
                             "[\\Software\\Hollimer\\Varnel]\n"
                             "\"Show Hints\"=dword:00000001\n"
                             "\"Address0\"=\"news.example.net\"\n"
                             "\"Odd\"=hex(4):00,00,00,00,00,00,00,00\n"
                             "[\\Software\\Hollimer\\Varnel\\Trusted Certificates]\n");
    EXPECT_EQ(err.str(), "");
}

// With nothing stored, both key headers still print. Listing must not create the database's
// folder, which catches a listing that opens the store for writing.
TEST_F(SettingsCommand, ListingWithoutAStoreCreatesNothing) {
    std::ostringstream out, err;
    EXPECT_EQ(ListSettings(out, err), 0);
    EXPECT_EQ(out.str(), "; Varnel settings in " + Database.string() +
                             "\n[\\Software\\Hollimer\\Varnel]\n"
                             "[\\Software\\Hollimer\\Varnel\\Trusted Certificates]\n");
    EXPECT_FALSE(std::filesystem::exists(Database.parent_path()));
}

// This is a round trip through the command. A negative dword, escaped quotes and backslashes, a
// control byte, an expand string and a pinned certificate are listed, fed back in, and listed
// again, and the two listings must match byte for byte.
TEST_F(SettingsCommand, ListingReadsBackToTheSameStore) {
    StoreInteger("Top", -3);
    StoreString("Address0", "a \"quoted\" \\ name\x01");
    Store({"Path", REG_EXPAND_SZ, StringData("%HOME%")});
    SaveTrustedCertificate("news.example.net:563", "sha256:" + std::string(64, '0'), Database);
    std::ostringstream listing, err;
    ASSERT_EQ(ListSettings(listing, err), 0);

    // Deleting the database first proves the second listing comes from the fed text, not from what
    // was already stored.
    std::filesystem::remove(Database);
    std::istringstream in(listing.str());
    std::ostringstream relisting;
    EXPECT_EQ(RunSettingsCommand(in, true, relisting, err), 0) << err.str();
    EXPECT_EQ(relisting.str(), listing.str());
}

// Key paths and value names match without regard to case, so the lowercased key and "show hints"
// reach the stored "Show Hints". The output's find shows that the stored spelling is kept. The
// REG_SZ "yes" becomes a dword, so a line may change a value's type.
TEST_F(SettingsCommand, FixesApplyChangesAndRemovals) {
    StoreString("Show Hints", "yes");
    StoreString("Address12", "stale.example.net");
    std::istringstream in(
        "[\\software\\hollimer\\varnel]\n"
        "\"show hints\"=dword:00000001\n"
        "\"Address12\"=-\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunSettingsCommand(in, true, out, err), 0) << err.str();
    EXPECT_EQ(StoredInteger("Show Hints"), 1);
    EXPECT_FALSE(Stored("Address12"));
    EXPECT_NE(out.str().find("\"Show Hints\"=dword:00000001\n"), std::string::npos);
}

TEST_F(SettingsCommand, AnyWrongLineChangesNothing) {
    StoreInteger("Decode", 1);
    std::istringstream in(
        "\"Decode\"=dword:00000000\n"
        "\"Top\"=12\n"
        "[\\Software\\Other]\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunSettingsCommand(in, true, out, err), 1);
    EXPECT_EQ(err.str(),
              "line 2: expected \"text\", dword:, hex:, hex(type): or -\n"
              "line 3: only [\\Software\\Hollimer\\Varnel], "
              "[\\Software\\Hollimer\\Varnel\\Trusted Certificates] and "
              "[\\Software\\Hollimer\\Varnel\\Fill Servers\\1] to \\16 can be changed\n"
              "Nothing was changed.\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(StoredInteger("Decode"), 1);
}

// The certificate a refused server shows can be trusted from the console by
// giving /settings the two lines it prints; anything but a fingerprint there
// is refused before a value is written.
// REG_SZ data written byte by byte; without its ending zero, it is no text.
std::string HexText(const std::string& text) {
    // Builds a hex(1): line from the raw bytes with no zero added, so the value is REG_SZ data
    // lacking its ending zero. For example, "ab" gives "hex(1):61,62".
    std::string line = "hex(1):";
    char byte[4];
    for (char c : text) {
        std::snprintf(byte, sizeof byte, "%02x,", static_cast<unsigned char>(c));
        line += byte;
    }
    // Drops the comma after the last byte.
    line.pop_back();
    return line;
}

struct TTrustCase {
    const char* Name;
    std::string Value;
    const char* Error;  // empty: accepted
    bool TrustedAfter;
    std::string TrustedAs = "";  // the fingerprint loaded; empty: not looked at
};

class SettingsTrustedCertificates : public SettingsFolder, public testing::WithParamInterface<TTrustCase> {};

// Every case starts from a stored pin of 64 '1' digits. So a refused line must leave that pin in
// place (TrustedAfter true), and only "-" may delete it.
TEST_P(SettingsTrustedCertificates, ReadBackTakesOnlyFingerprints) {
    SaveTrustedCertificate("news.example.net:563", "sha256:" + std::string(64, '1'), Database);
    std::istringstream in(
        "[\\Software\\Hollimer\\Varnel\\Trusted Certificates]\n"
        "\"news.example.net:563\"=" +
        GetParam().Value + "\n");
    std::ostringstream out, err;
    const bool accepted = std::string(GetParam().Error).empty();
    EXPECT_EQ(RunSettingsCommand(in, true, out, err), accepted ? 0 : 1);
    if (accepted)
        EXPECT_EQ(err.str(), "");
    else
        EXPECT_EQ(err.str(), std::string("line 2: ") + GetParam().Error + "\nNothing was changed.\n");
    EXPECT_EQ(LoadSettings().Values.TrustedCertificates.count("news.example.net:563"),
              GetParam().TrustedAfter ? 1u : 0u);
    // A pin must land under the certificate key, never as a main-key value named after the host.
    EXPECT_FALSE(Stored("news.example.net:563")) << "went to the main key";
    // In the Fingerprint case, uppercase 'F' digits come back lowercased: "sha256:" and 64 'F'
    // load as 64 'f'.
    if (!GetParam().TrustedAs.empty()) {
        EXPECT_EQ(LoadSettings().Values.TrustedCertificates["news.example.net:563"], GetParam().TrustedAs);
    }
}

// The refused values are hex(1) text without its ending zero (and with '!' after the digits), a
// four-digit digest, an md5 prefix and a dword. All give the same message and keep the old pin.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsTrustedCertificates,
    testing::Values(TTrustCase{"Fingerprint", "\"sha256:" + std::string(64, 'F') + "\"", "", true,
                               "sha256:" + std::string(64, 'f')},
                    TTrustCase{"TextWithoutItsEnd", HexText("sha256:" + std::string(64, 'a') + "!"),
                               "a trusted certificate is \"sha256:\" and 64 hex digits", true},
                    TTrustCase{"Removal", "-", "", false},
                    TTrustCase{"ShortDigest", "\"sha256:abcd\"",
                               "a trusted certificate is \"sha256:\" and 64 hex digits", true},
                    TTrustCase{"OtherDigest", "\"md5:" + std::string(64, '0') + "\"",
                               "a trusted certificate is \"sha256:\" and 64 hex digits", true},
                    TTrustCase{"Dword", "dword:00000001",
                               "a trusted certificate is \"sha256:\" and 64 hex digits", true}),
    [](const auto& named) { return std::string(named.param.Name); });

// The pin line the console suggests names the host as the user typed it; it
// replaces a pin stored under another spelling, never stands beside it.
TEST_F(SettingsCommand, PinLineReplacesThePinOfTheSameHostInAnotherCase) {
    SaveTrustedCertificate("NEWS.Example.net:563", "sha256:" + std::string(64, '1'), Database);
    std::istringstream in(
        "[\\Software\\Hollimer\\Varnel\\Trusted Certificates]\n"
        "\"news.example.net:563\"=\"sha256:" +
        std::string(64, '2') + "\"\n");
    std::ostringstream out, err;
    ASSERT_EQ(RunSettingsCommand(in, true, out, err), 0) << err.str();
    const auto pins = LoadSettings().Values.TrustedCertificates;
    // A single entry holding the new digest shows the old spelling's pin was overwritten; which
    // spelling now keys it is not checked here.
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins.begin()->second, "sha256:" + std::string(64, '2'));
}

}  // namespace
}  // namespace varnel::test
