#include "app/cmdline/command_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/integer_text.h"
#include "settings/settings_values.h"
#include "varnel/version_record.h"

namespace varnel {

namespace {

// Columns are aligned with blanks, not TABs, so they line up in any
// fixed-width font, in a terminal and in the window's error box alike.
const char* const kUsageLines[] = {
    "Usage: varnel [/address:NNTPServerAddress] [/rport:remoteport] [/lport:localport]",
    "              [/tls[:off]] [/cafile:PATH] [/mime[:off]]",
    "       varnel /console [/address:NNTPServerAddress] [/rport:remoteport] [/lport:localport]",
    "                       [/tls[:off]] [/cafile:PATH] [/mime[:off]]",
    "       varnel /settings [< settings.txt]",
    "       varnel --help | -h | --version | -v",
    " /address   NNTP Server Address",
    " /rport     Remote Port",
    " /lport     Local (Varnel) Port",
    " /tls       Connect to the news server over TLS (port 563 unless /rport); /tls:off: plain",
    " /cafile    A CA file to trust besides the system's certificates",
    " /mime      Attachments as MIME for yEnc posts; /mime:off: as UU",
    " /console   Relay without a window until Ctrl+C",
    " /settings  List the stored settings; apply those given on standard input first",
    " --help     Show this text",
    " --version  Show the product version",
};

std::string JoinedUsage(const char* lineEnd) {
    std::string text;
    for (const char* line : kUsageLines) {
        if (!text.empty()) text += lineEnd;
        text += line;
    }
    return text;
}

// A port override: an integer first, then within 1..65535. Returns the
// error text, empty when the port was stored.
std::string TakePort(const std::string& value, const std::string& argument, const char* rangeMessage,
                     std::optional<int>& port) {
    std::int32_t number;
    try {
        number = StrToInt32(value);
    } catch (const TConvertError& error) {
        return error.what();
    }
    if (number < 1 || number > 65535) return rangeMessage + argument;
    port = number;
    return {};
}

// Whether argument starts with key, a lowercase key with its colon, in any case.
bool HasKey(std::string_view argument, std::string_view key) {
    return argument.size() >= key.size() &&
           std::equal(key.begin(), key.end(), argument.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// text as an IPv6 address, bare or in the brackets it usually wears, with
// any zone ("%eth0") kept; empty when it is none.
std::string Ipv6Literal(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const std::string address(text.substr(0, text.find('%')));
    in6_addr parsed{};
    if (address.empty() || ::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return {};
    return std::string(text);
}

std::string TakeAddress(const std::string& value, TCommandLineOverrides& overrides) {
    if (value.empty()) return "Invalid address '" + value + "'";
    if (value.size() > kMaxAddressLength)
        return "Invalid address: longer than " + std::to_string(kMaxAddressLength) + " bytes";
    overrides.Address = value;
    return {};
}

std::string TakeArgument(const std::string& argument, TCommandLineOverrides& overrides) {
    // A path may hold colons of its own: the value is all after the first.
    constexpr std::string_view kCaFileKey = "/cafile:";
    if (HasKey(argument, kCaFileKey)) {
        overrides.CaFile = argument.substr(kCaFileKey.size());
        return {};
    }
    // So may an IPv6 server address; the port keys stay separate.
    for (const std::string_view addressKey : {"/address:", "/a:"}) {
        if (!HasKey(argument, addressKey)) continue;
        const std::string literal = Ipv6Literal(std::string_view(argument).substr(addressKey.size()));
        if (!literal.empty()) return TakeAddress(literal, overrides);
    }
    std::string key, value;
    std::size_t colon = argument.rfind(':');
    if (colon != std::string::npos) {
        key = argument.substr(0, colon);
        value = argument.substr(colon + 1);
    } else {
        value = argument;
    }
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (key.empty()) std::swap(key, value);  // a bare word is a key, kept as typed

    if (key == "/address" || key == "/a") {
        return TakeAddress(value, overrides);
    } else if (key == "/rport" || key == "/r") {
        return TakePort(value, argument, "Invalid remote port number: ", overrides.RemotePort);
    } else if (key == "/lport" || key == "/l") {
        return TakePort(value, argument, "Invalid local (Varnel) port number: ", overrides.LocalPort);
    } else if (key == "/tls" && (value.empty() || value == "on" || value == "off")) {
        overrides.Tls = value != "off";
    } else if (key == "/mime" && (value.empty() || value == "on" || value == "off")) {
        overrides.Mime = value != "off";
    } else if (key == "/console" && value.empty()) {
        overrides.Console = true;
    } else if (key == "/settings" && value.empty()) {
        overrides.Settings = true;
    } else if ((key == "--help" || key == "-h") && value.empty()) {
        overrides.Help = true;
    } else if ((key == "--version" || key == "-v") && value.empty()) {
        overrides.Version = true;
    } else {
        return "Invalid parameter '" + argument + "'";
    }
    return {};
}

}  // namespace

std::string UsageText() {
    return JoinedUsage("\n");
}

std::string VersionText(const TVersionRecord& record) {
    std::string text = std::string(record.ProductName) + " " + record.ProductVersion;
    if (record.Prerelease) text += " beta";
    return text + "\n" + record.Copyright + "\n";
}

std::string VersionText() {
    return VersionText(kVersionRecord);
}

std::string TCommandLineResult::ErrorWithUsage() const {
    if (Error.empty()) return {};
    return Error + "\r\n\r\n" + JoinedUsage("\r\n");
}

TCommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLineResult result;
    for (const std::string& argument : args) {
        result.Error = TakeArgument(argument, result.Overrides);
        if (!result.Error.empty()) break;
    }
    return result;
}

}  // namespace varnel
