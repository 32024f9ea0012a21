#include "relay/connect_failure.h"

#include "relay/relay_constants.h"

namespace varnel {

std::string ServerPlace(const std::string& host, int port) {
    const bool ipv6Literal = host.find(':') != std::string::npos;
    return (ipv6Literal ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string ConnectFailureText(const TConnectFailure& failure) {
    return ServerPlace(failure.Host, failure.Port) + ": " + failure.Reason;
}

std::string NewsreaderFailureLine(const TConnectFailure& failure) {
    std::string line = "400 Varnel: " + ConnectFailureText(failure);
    // The host comes from the user and the reason partly from the network:
    // neither may end the line early or start another.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    // A newsreader may refuse a longer line; a long host name is cut, never
    // in the middle of a UTF-8 character.
    std::size_t keep = kStatusLineLimit - 2;
    if (line.size() > keep) {
        while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
        line.resize(keep);
    }
    return line + "\r\n";
}

std::string TooManyConnectionsLine() {
    return "400 Varnel: too many connections (" + std::to_string(kConnectionLimit) +
           " at most); close one and try again\r\n";
}

std::string TooManyConnectionsMessage() {
    return "Connection turned away: too many connections (" + std::to_string(kConnectionLimit) + " at most)";
}

std::string CannotServeLine(const std::string& reason) {
    return "400 Varnel: cannot serve this connection: " + reason + "\r\n";
}

std::string CannotServeMessage(const std::string& reason) {
    return "Connection turned away: " + reason;
}

}  // namespace varnel
