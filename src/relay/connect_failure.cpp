#include "relay/connect_failure.h"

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
    return line + "\r\n";
}

}  // namespace varnel
