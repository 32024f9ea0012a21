// The command line: keys, the split at the last ':' (an IPv6 address and a
// CA file's path keep theirs), the overrides, and the first error stopping
// the parse.

#include <gtest/gtest.h>

#include "app/cmdline/command_line.h"
#include "varnel/version_record.h"

namespace varnel {
namespace {

struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    TByteString Address;
    int RemotePort;
    int LocalPort;
    std::string Error;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

class CommandLine : public testing::TestWithParam<TCase> {};

TEST_P(CommandLine, SetsOverridesUntilTheFirstError) {
    const TCase& c = GetParam();
    TCommandLineResult result = ParseCommandLine(c.Args);
    EXPECT_EQ(result.Overrides.CmdLineAddress, c.Address);
    EXPECT_EQ(result.Overrides.CmdLineRemotePort, c.RemotePort);
    EXPECT_EQ(result.Overrides.CmdLineLocalPort, c.LocalPort);
    EXPECT_EQ(result.Error, c.Error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        TCase{"NoArguments", {}, "", -1, -1, ""},
        TCase{"AllThree",
              {"/address:news.example.net", "/rport:563", "/lport:1119"},
              "news.example.net",
              563,
              1119,
              ""},
        TCase{"ShortForms", {"/a:host", "/r:120", "/l:121"}, "host", 120, 121, ""},
        TCase{"KeyLowerCasedValueNot", {"/ADDRESS:NewsHost"}, "NewsHost", -1, -1, ""},
        TCase{"SplitAtLastColon", {"/address:host:563"}, "", -1, -1, "Invalid parameter '/address:host:563'"},
        // An IPv6 literal keeps its colons, bare or in brackets; a port
        // still has keys of its own.
        TCase{"Ipv6InBrackets", {"/address:[::1]"}, "::1", -1, -1, ""},
        TCase{"BareIpv6", {"/address:::1"}, "::1", -1, -1, ""},
        TCase{"ShortFormIpv6AndPort", {"/A:[2001:db8::7]", "/r:563"}, "2001:db8::7", 563, -1, ""},
        TCase{"Ipv6WithZone", {"/address:fe80::1%lo"}, "fe80::1%lo", -1, -1, ""},
        TCase{"Ipv6WithPortIsNoLiteral",
              {"/address:[::1]:563"},
              "",
              -1,
              -1,
              "Invalid parameter '/address:[::1]:563'"},
        // The longest DNS name is 255 bytes.
        TCase{"LongestHostName", {"/address:" + std::string(255, 'a')}, std::string(255, 'a'), -1, -1, ""},
        TCase{"AddressLongerThanAnyHostName",
              {"/address:" + std::string(256, 'a')},
              "",
              -1,
              -1,
              "Invalid address: longer than 255 bytes"},
        TCase{"AddressWithoutValue", {"/a"}, "", -1, -1, "Invalid address ''"},
        TCase{"AddressWithEmptyValue", {"/address:"}, "", -1, -1, "Invalid address ''"},
        TCase{"BareUpperCaseKeyNotLowered", {"/A"}, "", -1, -1, "Invalid parameter '/A'"},
        TCase{"EmptyKeyValueBecomesKey", {":x"}, "", -1, -1, "Invalid parameter ':x'"},
        TCase{"EmptyPortIsNotAnInteger", {"/rport:"}, "", -1, -1, "'' is not a valid integer value"},
        TCase{
            "TrailingTextIsNotAnInteger", {"/rport:119x"}, "", -1, -1, "'119x' is not a valid integer value"},
        TCase{"TrailingBlankIsNotAnInteger",
              {"/lport:119 "},
              "",
              -1,
              -1,
              "'119 ' is not a valid integer value"},
        TCase{"RemotePortZero", {"/rport:0"}, "", -1, -1, "Invalid remote port number: /rport:0"},
        TCase{"RemotePortTooLarge", {"/rport:65536"}, "", -1, -1, "Invalid remote port number: /rport:65536"},
        TCase{"LocalPortNegative", {"/L:-5"}, "", -1, -1, "Invalid local (Varnel) port number: /L:-5"},
        TCase{"PortOverflowsThirtyTwoBits",
              {"/r:4294967415"},
              "",
              -1,
              -1,
              "'4294967415' is not a valid integer value"},
        TCase{"HexWrapsToNegative", {"/r:$FFFFFFFF"}, "", -1, -1, "Invalid remote port number: /r:$FFFFFFFF"},
        TCase{"PlusSign", {"/rport:+119"}, "", 119, -1, ""},
        TCase{"DollarHex", {"/rport:$77"}, "", 119, -1, ""},
        TCase{"ZeroXHex", {"/rport:0x77"}, "", 119, -1, ""},
        TCase{"LeadingBlanks", {"/lport:  8119"}, "", -1, 8119, ""},
        TCase{"LaterValueWins", {"/lport:120", "/lport:563"}, "", -1, 563, ""},
        TCase{"FirstErrorStops",
              {"/a:host1", "/bogus", "/r:563"},
              "host1",
              -1,
              -1,
              "Invalid parameter '/bogus'"},
        TCase{"PortErrorKeepsEarlierOverrides",
              {"/l:120", "/r:0", "/a:late"},
              "",
              -1,
              120,
              "Invalid remote port number: /r:0"},
        TCase{"ConsoleTakesNoValue", {"/console:yes"}, "", -1, -1, "Invalid parameter '/console:yes'"},
        TCase{"HelpTakesNoValue", {"--help:all"}, "", -1, -1, "Invalid parameter '--help:all'"},
        TCase{"BareHelpKeptAsTyped", {"--HELP"}, "", -1, -1, "Invalid parameter '--HELP'"},
        TCase{"ShortHelpTakesNoValue", {"-h:x"}, "", -1, -1, "Invalid parameter '-h:x'"},
        TCase{"ShortFormsKeptAsTyped", {"-H"}, "", -1, -1, "Invalid parameter '-H'"},
        TCase{"HelpDoesNotHideALaterError",
              {"--help", "/a:host", "/bogus"},
              "host",
              -1,
              -1,
              "Invalid parameter '/bogus'"}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(CommandLineModes, ConsoleAndSettingsAreOurOwnKeys) {
    auto result = ParseCommandLine({"/console", "/a:host"});
    EXPECT_TRUE(result.Error.empty());
    EXPECT_TRUE(result.Overrides.Console);
    EXPECT_FALSE(result.Overrides.Settings);
    EXPECT_TRUE(ParseCommandLine({"/settings"}).Overrides.Settings);
    EXPECT_EQ(ParseCommandLine({"/CONSOLE"}).Error, "Invalid parameter '/CONSOLE'");
}

TEST(CommandLineModes, HelpAndVersionAreFlagsBesideTheOverrides) {
    auto result = ParseCommandLine({"/a:host", "--version", "--help"});
    EXPECT_TRUE(result.Error.empty());
    EXPECT_TRUE(result.Overrides.Help);
    EXPECT_TRUE(result.Overrides.Version);
    EXPECT_EQ(result.Overrides.CmdLineAddress, "host");
    EXPECT_FALSE(ParseCommandLine({"/console"}).Overrides.Help);
    // The short forms every other tool takes.
    EXPECT_TRUE(ParseCommandLine({"-h"}).Overrides.Help);
    EXPECT_TRUE(ParseCommandLine({"-v"}).Overrides.Version);
    EXPECT_TRUE(ParseCommandLine({"-v"}).Error.empty());
}

// The usage text with each LF turned into CR LF: the form errors carry.
std::string WithCrLf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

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
    std::string text = UsageText() + "\n";
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (line.rfind(" /", 0) == 0 || line.rfind(" --", 0) == 0) keyLines.push_back(line);
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        EXPECT_LE(line.size(), 100u) << line;
    }
    const std::vector<std::string> keys = {"/address", "/rport",   "/lport",    "/tls",   "/cafile",
                                           "/mime",    "/console", "/settings", "--help", "--version"};
    ASSERT_EQ(keyLines.size(), keys.size()) << UsageText();
    const std::size_t column = keyLines.front().find_first_not_of(' ', 1 + keys.front().size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keyLines[i].rfind(" " + keys[i] + " ", 0), 0u) << keyLines[i];
        EXPECT_EQ(keyLines[i].find_first_not_of(' ', 1 + keys[i].size()), column) << keyLines[i];
        // Each key the usage names is one the parser takes.
        std::string argument = keys[i] == "/address"                       ? "/address:host"
                               : keys[i] == "/cafile"                      ? "/cafile:/etc/ca.pem"
                               : keys[i].find("port") != std::string::npos ? keys[i] + ":1119"
                                                                           : keys[i];
        EXPECT_EQ(ParseCommandLine({argument}).Error, "") << argument;
    }
}

struct TTlsCase {
    const char* Name;
    std::vector<std::string> Args;
    int Tls;
    const char* CaFile;  // null: not given
    std::string Error;
};

class CommandLineTls : public testing::TestWithParam<TTlsCase> {};

TEST_P(CommandLineTls, TakesTheSwitchAndTheCaFile) {
    const TTlsCase& c = GetParam();
    TCommandLineResult result = ParseCommandLine(c.Args);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_EQ(result.Overrides.CmdLineTls, c.Tls);
    EXPECT_EQ(result.Overrides.CmdLineCaFileGiven, c.CaFile != nullptr);
    EXPECT_EQ(result.Overrides.CmdLineCaFile, c.CaFile ? c.CaFile : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTls,
    testing::Values(TTlsCase{"On", {"/tls"}, 1, nullptr, ""}, TTlsCase{"Off", {"/tls:off"}, 0, nullptr, ""},
                    TTlsCase{"KeyAnyCase", {"/TLS:on"}, 1, nullptr, ""},
                    TTlsCase{"LaterWins", {"/tls", "/tls:off"}, 0, nullptr, ""},
                    TTlsCase{"OtherValue", {"/tls:yes"}, -1, nullptr, "Invalid parameter '/tls:yes'"},
                    TTlsCase{
                        "CaFileKeepsItsColons", {"/CAFILE:C:/certs/a:b.pem"}, -1, "C:/certs/a:b.pem", ""},
                    TTlsCase{"EmptyCaFileMeansNone", {"/cafile:"}, -1, "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// "/mime" and "/mime:off", as "/tls" takes them.
TEST(CommandLineMime, TakesTheSwitchInEitherForm) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, -1}, {{"/mime"}, 1}, {{"/mime:off"}, 0}, {{"/MIME:on"}, 1}, {{"/mime", "/mime:off"}, 0}};
    for (const auto& [args, mime] : cases) {
        const TCommandLineResult result = ParseCommandLine(args);
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(result.Overrides.CmdLineMime, mime) << testing::PrintToString(args);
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
