// The command line: keys, the split at the last ':' (an IPv6 address and a
// CA file's path keep theirs), the overrides, and the first error stopping
// the parse.

#include <gtest/gtest.h>

#include "app/cmdline/command_line.h"
#include "varnel/version_record.h"

namespace varnel {
namespace {

// One row: its title, the arguments, the three overrides expected once the parse ends (nullopt
// where none may be set), and the exact error text, empty when every argument is taken.
struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    // An IPv6 literal is held without its brackets: "/address:[::1]" gives "::1".
    std::optional<TByteString> Address;
    std::optional<int> RemotePort;
    std::optional<int> LocalPort;
    std::string Error;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

class CommandLine : public testing::TestWithParam<TCase> {};

// The overrides are compared even when the parse fails. Arguments before the error keep their
// effect and later ones have none: "FirstErrorStops" keeps "host1", and
// "PortErrorKeepsEarlierOverrides" keeps lport 120 but never reads "/a:late".
TEST_P(CommandLine, SetsOverridesUntilTheFirstError) {
    const TCase& c = GetParam();
    TCommandLineResult result = ParseCommandLine(c.Args);
    EXPECT_EQ(result.Overrides.Address, c.Address);
    EXPECT_EQ(result.Overrides.RemotePort, c.RemotePort);
    EXPECT_EQ(result.Overrides.LocalPort, c.LocalPort);
    EXPECT_EQ(result.Error, c.Error);
}

// Going by these rows, a key is lower-cased only when a ':' value follows it: "/ADDRESS:NewsHost"
// and "/L:-5" are read, while a bare "/A", "--HELP" or "-H" is invalid as typed. Number errors
// quote only the value ("'119x'"), but range errors quote the whole argument. "/r:4294967415"
// fails as a number before any range check. "/r:$FFFFFFFF" reads as -1 and fails the range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        TCase{"NoArguments", {}, std::nullopt, std::nullopt, std::nullopt, ""},
        TCase{"AllThree",
              {"/address:news.example.net", "/rport:563", "/lport:1119"},
              "news.example.net",
              563,
              1119,
              ""},
        TCase{"ShortForms", {"/a:host", "/r:120", "/l:121"}, "host", 120, 121, ""},
        TCase{"KeyLowerCasedValueNot", {"/ADDRESS:NewsHost"}, "NewsHost", std::nullopt, std::nullopt, ""},
        TCase{"SplitAtLastColon",
              {"/address:host:563"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/address:host:563'"},
        // An IPv6 literal keeps its colons, bare or in brackets; a port
        // still has keys of its own.
        TCase{"Ipv6InBrackets", {"/address:[::1]"}, "::1", std::nullopt, std::nullopt, ""},
        TCase{"BareIpv6", {"/address:::1"}, "::1", std::nullopt, std::nullopt, ""},
        TCase{"ShortFormIpv6AndPort", {"/A:[2001:db8::7]", "/r:563"}, "2001:db8::7", 563, std::nullopt, ""},
        TCase{"Ipv6WithZone", {"/address:fe80::1%lo"}, "fe80::1%lo", std::nullopt, std::nullopt, ""},
        TCase{"Ipv6WithPortIsNoLiteral",
              {"/address:[::1]:563"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/address:[::1]:563'"},
        // The longest DNS name is 255 bytes.
        TCase{"LongestHostName",
              {"/address:" + std::string(255, 'a')},
              std::string(255, 'a'),
              std::nullopt,
              std::nullopt,
              ""},
        TCase{"AddressLongerThanAnyHostName",
              {"/address:" + std::string(256, 'a')},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid address: longer than 255 bytes"},
        TCase{"AddressWithoutValue", {"/a"}, std::nullopt, std::nullopt, std::nullopt, "Invalid address ''"},
        TCase{"AddressWithEmptyValue",
              {"/address:"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid address ''"},
        TCase{"BareUpperCaseKeyNotLowered",
              {"/A"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/A'"},
        TCase{"EmptyKeyValueBecomesKey",
              {":x"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter ':x'"},
        TCase{"EmptyPortIsNotAnInteger",
              {"/rport:"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "'' is not a valid integer value"},
        TCase{"TrailingTextIsNotAnInteger",
              {"/rport:119x"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "'119x' is not a valid integer value"},
        TCase{"TrailingBlankIsNotAnInteger",
              {"/lport:119 "},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "'119 ' is not a valid integer value"},
        TCase{"RemotePortZero",
              {"/rport:0"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid remote port number: /rport:0"},
        TCase{"RemotePortTooLarge",
              {"/rport:65536"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid remote port number: /rport:65536"},
        TCase{"LocalPortNegative",
              {"/L:-5"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid local (Varnel) port number: /L:-5"},
        TCase{"PortOverflowsThirtyTwoBits",
              {"/r:4294967415"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "'4294967415' is not a valid integer value"},
        TCase{"HexWrapsToNegative",
              {"/r:$FFFFFFFF"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid remote port number: /r:$FFFFFFFF"},
        TCase{"PlusSign", {"/rport:+119"}, std::nullopt, 119, std::nullopt, ""},
        TCase{"DollarHex", {"/rport:$77"}, std::nullopt, 119, std::nullopt, ""},
        TCase{"ZeroXHex", {"/rport:0x77"}, std::nullopt, 119, std::nullopt, ""},
        TCase{"LeadingBlanks", {"/lport:  8119"}, std::nullopt, std::nullopt, 8119, ""},
        TCase{"LaterValueWins", {"/lport:120", "/lport:563"}, std::nullopt, std::nullopt, 563, ""},
        TCase{"FirstErrorStops",
              {"/a:host1", "/bogus", "/r:563"},
              "host1",
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/bogus'"},
        TCase{"PortErrorKeepsEarlierOverrides",
              {"/l:120", "/r:0", "/a:late"},
              std::nullopt,
              std::nullopt,
              120,
              "Invalid remote port number: /r:0"},
        TCase{"ConsoleTakesNoValue",
              {"/console:yes"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/console:yes'"},
        TCase{"HelpTakesNoValue",
              {"--help:all"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '--help:all'"},
        TCase{"BareHelpKeptAsTyped",
              {"--HELP"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '--HELP'"},
        TCase{"ShortHelpTakesNoValue",
              {"-h:x"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '-h:x'"},
        TCase{"ShortFormsKeptAsTyped",
              {"-H"},
              std::nullopt,
              std::nullopt,
              std::nullopt,
              "Invalid parameter '-H'"},
        TCase{"HelpDoesNotHideALaterError",
              {"--help", "/a:host", "/bogus"},
              "host",
              std::nullopt,
              std::nullopt,
              "Invalid parameter '/bogus'"}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// "/console" and "/settings" are bare flags; each sets only its own field, and upper case is
// rejected as for any bare key.
TEST(CommandLineModes, ConsoleAndSettingsAreOurOwnKeys) {
    auto result = ParseCommandLine({"/console", "/a:host"});
    EXPECT_TRUE(result.Error.empty());
    EXPECT_TRUE(result.Overrides.Console);
    EXPECT_FALSE(result.Overrides.Settings);
    EXPECT_TRUE(ParseCommandLine({"/settings"}).Overrides.Settings);
    EXPECT_EQ(ParseCommandLine({"/CONSOLE"}).Error, "Invalid parameter '/CONSOLE'");
}

// Neither flag stops the parse or clears the overrides: "/a:host" is still read, whether it comes
// before them or after.
TEST(CommandLineModes, HelpAndVersionAreFlagsBesideTheOverrides) {
    auto result = ParseCommandLine({"/a:host", "--version", "--help"});
    EXPECT_TRUE(result.Error.empty());
    EXPECT_TRUE(result.Overrides.Help);
    EXPECT_TRUE(result.Overrides.Version);
    EXPECT_EQ(result.Overrides.Address, "host");
    EXPECT_FALSE(ParseCommandLine({"/console"}).Overrides.Help);
    // The short forms every other tool takes.
    EXPECT_TRUE(ParseCommandLine({"-h"}).Overrides.Help);
    EXPECT_TRUE(ParseCommandLine({"-v"}).Overrides.Version);
    EXPECT_TRUE(ParseCommandLine({"-v"}).Error.empty());
}

// The usage text with each LF turned into CR LF: the form errors carry.
std::string WithCrLf(const std::string& text) {
    // Appends one character at a time, or CR LF in place of each LF.
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

// ErrorWithUsage is the error, a blank line, then the usage text with CR LF, and empty when there
// is no error. The usage text itself must hold only bare LFs and no final one, or the converted
// text would not come out in this form.
TEST(CommandLineUsage, FollowsTheErrorAfterABlankLine) {
    auto result = ParseCommandLine({"/x"});
    EXPECT_EQ(result.ErrorWithUsage(), "Invalid parameter '/x'\r\n\r\n" + WithCrLf(UsageText()));
    EXPECT_EQ(UsageText().rfind(
                  "Usage: varnel [/address:NNTPServerAddress] [/rport:remoteport] [/lport:localport]\n", 0),
              0u)
        << UsageText();
    EXPECT_NE(UsageText().back(), '\n');
    EXPECT_EQ(UsageText().find('\r'), std::string::npos);
    EXPECT_EQ(ParseCommandLine({}).ErrorWithUsage(), "");
}

// Every key the parser takes has a line of its own, and the descriptions
// start in one column, so they line up in a fixed-width font.
TEST(CommandLineUsage, ListsEveryKeyInAlignedColumns) {
    std::vector<std::string> keyLines;
    // The usage text has no final LF, so one is added here; without it the loop would never see
    // the last line.
    std::string text = UsageText() + "\n";
    // Each pass finds the next LF from start, and start moves just past it, giving one line per
    // pass without its LF.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        // A key line starts with one space and then "/" or "--"; every line, key line or not, must
        // be free of tabs and at most 100 characters.
        if (line.rfind(" /", 0) == 0 || line.rfind(" --", 0) == 0) keyLines.push_back(line);
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        EXPECT_LE(line.size(), 100u) << line;
    }
    const std::vector<std::string> keys = {"/address", "/rport",   "/lport",    "/tls",   "/cafile",
                                           "/mime",    "/console", "/settings", "--help", "--version"};
    // The key lines must be exactly these keys, in this order.
    ASSERT_EQ(keyLines.size(), keys.size()) << UsageText();
    // The column is where the first key line's description starts: for " /address   …" the search
    // begins just past the space and the 8 characters of "/address".
    const std::size_t column = keyLines.front().find_first_not_of(' ', 1 + keys.front().size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keyLines[i].rfind(" " + keys[i] + " ", 0), 0u) << keyLines[i];
        // Every description must start in the same column as the first.
        EXPECT_EQ(keyLines[i].find_first_not_of(' ', 1 + keys[i].size()), column) << keyLines[i];
        // Each key the usage names is one the parser takes.
        std::string argument = keys[i] == "/address"                       ? "/address:host"
                               : keys[i] == "/cafile"                      ? "/cafile:/etc/ca.pem"
                               : keys[i].find("port") != std::string::npos ? keys[i] + ":1119"
                                                                           : keys[i];
        EXPECT_EQ(ParseCommandLine({argument}).Error, "") << argument;
    }
}

// Tls and CaFile are nullopt when no argument sets them. An empty CaFile differs from nullopt:
// "/cafile:" sets it to empty.
struct TTlsCase {
    const char* Name;
    std::vector<std::string> Args;
    std::optional<bool> Tls;
    std::optional<TByteString> CaFile;
    std::string Error;
};

class CommandLineTls : public testing::TestWithParam<TTlsCase> {};

TEST_P(CommandLineTls, TakesTheSwitchAndTheCaFile) {
    const TTlsCase& c = GetParam();
    TCommandLineResult result = ParseCommandLine(c.Args);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_EQ(result.Overrides.Tls, c.Tls);
    EXPECT_EQ(result.Overrides.CaFile, c.CaFile);
}

// "/tls" turns it on and ":off" turns it off; any other value fails. A CA file path keeps all its
// colons, drive letter included, rather than being split at the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTls,
    testing::Values(
        TTlsCase{"On", {"/tls"}, true, std::nullopt, ""},
        TTlsCase{"Off", {"/tls:off"}, false, std::nullopt, ""},
        TTlsCase{"KeyAnyCase", {"/TLS:on"}, true, std::nullopt, ""},
        TTlsCase{"LaterWins", {"/tls", "/tls:off"}, false, std::nullopt, ""},
        TTlsCase{"OtherValue", {"/tls:yes"}, std::nullopt, std::nullopt, "Invalid parameter '/tls:yes'"},
        TTlsCase{"CaFileKeepsItsColons", {"/CAFILE:C:/certs/a:b.pem"}, std::nullopt, "C:/certs/a:b.pem", ""},
        TTlsCase{"EmptyCaFileMeansNone", {"/cafile:"}, std::nullopt, "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// "/mime" and "/mime:off", as "/tls" takes them.
TEST(CommandLineMime, TakesTheSwitchInEitherForm) {
    // Each pair is the arguments and the value Mime must have after the parse.
    const std::vector<std::pair<std::vector<std::string>, std::optional<bool>>> cases = {
        {{}, std::nullopt},
        {{"/mime"}, true},
        {{"/mime:off"}, false},
        {{"/MIME:on"}, true},
        {{"/mime", "/mime:off"}, false}};
    for (const auto& [args, mime] : cases) {
        const TCommandLineResult result = ParseCommandLine(args);
        EXPECT_EQ(result.Error, "");
        // PrintToString puts the arguments into the failure message, since the loop gives the
        // cases no names of their own.
        EXPECT_EQ(result.Overrides.Mime, mime) << testing::PrintToString(args);
    }
    EXPECT_EQ(ParseCommandLine({"/mime:yes"}).Error, "Invalid parameter '/mime:yes'");
}

struct TVersionCase {
    const char* Name;
    bool Prerelease;
    const char* Expected;
};

class VersionOutput : public testing::TestWithParam<TVersionCase> {};

TEST_P(VersionOutput, NamesTheProductVersionThenTheCopyright) {
    const TVersionRecord record{
        "Varnel", "Copyright (C) 2026 Someone", "1.2.3.4", {1, 2, 3, 4}, GetParam().Prerelease};
    EXPECT_EQ(VersionText(record), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOutput,
    testing::Values(TVersionCase{"Release", false, "Varnel 1.2.3.4\nCopyright (C) 2026 Someone\n"},
                    TVersionCase{"Prerelease", true, "Varnel 1.2.3.4 beta\nCopyright (C) 2026 Someone\n"}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

}  // namespace
}  // namespace varnel
