// The command line: keys, the split at the last ':', the overrides, and the
// first error stopping the parse.

#include <gtest/gtest.h>

#include "command_line.h"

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
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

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
        TCase{"AllThree", {"/address:news.example.net", "/rport:563", "/lport:1119"}, "news.example.net", 563, 1119, ""},
        TCase{"ShortForms", {"/a:host", "/r:120", "/l:121"}, "host", 120, 121, ""},
        TCase{"KeyLowerCasedValueNot", {"/ADDRESS:NewsHost"}, "NewsHost", -1, -1, ""},
        TCase{"SplitAtLastColon", {"/address:host:563"}, "", -1, -1, "Invalid parameter '/address:host:563'"},
        TCase{"AddressWithoutValue", {"/a"}, "", -1, -1, "Invalid address ''"},
        TCase{"AddressWithEmptyValue", {"/address:"}, "", -1, -1, "Invalid address ''"},
        TCase{"BareUpperCaseKeyNotLowered", {"/A"}, "", -1, -1, "Invalid parameter '/A'"},
        TCase{"EmptyKeyValueBecomesKey", {":x"}, "", -1, -1, "Invalid parameter ':x'"},
        TCase{"EmptyPortIsNotAnInteger", {"/rport:"}, "", -1, -1, "'' is not a valid integer value"},
        TCase{"TrailingTextIsNotAnInteger", {"/rport:119x"}, "", -1, -1, "'119x' is not a valid integer value"},
        TCase{"TrailingBlankIsNotAnInteger", {"/lport:119 "}, "", -1, -1, "'119 ' is not a valid integer value"},
        TCase{"RemotePortZero", {"/rport:0"}, "", -1, -1, "Invalid remote port number: /rport:0"},
        TCase{"RemotePortTooLarge", {"/rport:65536"}, "", -1, -1, "Invalid remote port number: /rport:65536"},
        TCase{"LocalPortNegative", {"/L:-5"}, "", -1, -1, "Invalid local (Varnel) port number: /L:-5"},
        TCase{"PortOverflowsThirtyTwoBits", {"/r:4294967415"}, "", -1, -1, "'4294967415' is not a valid integer value"},
        TCase{"HexWrapsToNegative", {"/r:$FFFFFFFF"}, "", -1, -1, "Invalid remote port number: /r:$FFFFFFFF"},
        TCase{"PlusSign", {"/rport:+119"}, "", 119, -1, ""},
        TCase{"DollarHex", {"/rport:$77"}, "", 119, -1, ""},
        TCase{"ZeroXHex", {"/rport:0x77"}, "", 119, -1, ""},
        TCase{"LeadingBlanks", {"/lport:  8119"}, "", -1, 8119, ""},
        TCase{"LaterValueWins", {"/lport:120", "/lport:563"}, "", -1, 563, ""},
        TCase{"FirstErrorStops", {"/a:host1", "/bogus", "/r:563"}, "host1", -1, -1, "Invalid parameter '/bogus'"},
        TCase{"PortErrorKeepsEarlierOverrides", {"/l:120", "/r:0", "/a:late"}, "", -1, 120, "Invalid remote port number: /r:0"},
        TCase{"ConsoleTakesNoValue", {"/console:yes"}, "", -1, -1, "Invalid parameter '/console:yes'"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineModes, ConsoleAndSettingsAreOurOwnKeys) {
    auto result = ParseCommandLine({"/console", "/a:host"});
    EXPECT_TRUE(result.Error.empty());
    EXPECT_TRUE(result.Overrides.Console);
    EXPECT_FALSE(result.Overrides.Settings);
    EXPECT_TRUE(ParseCommandLine({"/settings"}).Overrides.Settings);
    EXPECT_EQ(ParseCommandLine({"/CONSOLE"}).Error, "Invalid parameter '/CONSOLE'");
}

TEST(CommandLineUsage, FollowsTheErrorAfterABlankLine) {
    auto result = ParseCommandLine({"/x"});
    EXPECT_EQ(result.ErrorWithUsage(),
              "Invalid parameter '/x'\r\n\r\n"
              "Usage: Varnel.exe [/address:NNTPServerAddress] [/rport:remoteport] [/lport:localport]\r\n"
              " /address\tNNTP Server Address\r\n"
              " /rport\t\tRemote Port\r\n"
              " /lport\t\tLocal (Varnel) Port");
    EXPECT_EQ(ParseCommandLine({}).ErrorWithUsage(), "");
}

}  // namespace
}  // namespace varnel
