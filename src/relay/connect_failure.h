#pragma once

#include <optional>
#include <string>

namespace varnel {

// What the user is shown of a server certificate that was refused.
struct TCertificateDetails {
    std::string Subject;
    std::string Issuer;
    std::string NotBefore;
    std::string NotAfter;
    std::string Fingerprint;  // "sha256:" and 64 lowercase hex digits
};

// Why a relay could not reach its news server. Filled on the connection thread,
// handed to the GUI thread by value.
struct TConnectFailure {
    std::string Host;
    int Port = 0;
    // Lowercase words without the place: "connection refused",
    // "certificate not valid for this name".
    std::string Reason;
    // Only for a certificate the user could choose to trust.
    std::optional<TCertificateDetails> Certificate;
    // The reason as the certificate dialog puts it, naming the host
    // ("certificate not valid for news.example.net"); empty without a
    // certificate.
    std::string PlainReason;
    // The certificate is not the one the user trusted for this server.
    bool PinChanged = false;
};

// "host:port", with an IPv6 literal in brackets. Also the name a trusted
// certificate is stored under when the host is a name or IPv4 address.
std::string ServerPlace(const std::string& host, int port);

// "news.example.net:563: certificate not valid for this name": the text
// every place that reports a failed connection shows (newsreader, console,
// window status line, activity log).
std::string ConnectFailureText(const TConnectFailure& failure);

// The line the newsreader receives before the close: "400 Varnel: " and the
// text, CR LF ended, so a newsreader shows it as the server's refusal;
// at most kStatusLineLimit bytes however long the host.
std::string NewsreaderFailureLine(const TConnectFailure& failure);

// What a newsreader past the connection limit reads before the close:
// "400 Varnel: too many connections (10 at most); close one and try again".
std::string TooManyConnectionsLine();
// The same for the user: "Connection turned away: too many connections (10 at most)".
std::string TooManyConnectionsMessage();
// What a newsreader Varnel cannot serve for want of resources reads before
// the close, and the same for the user: "400 Varnel: cannot serve this
// connection: too many open files" and "Connection turned away: too many
// open files".
std::string CannotServeLine(const std::string& reason);
std::string CannotServeMessage(const std::string& reason);

}  // namespace varnel
