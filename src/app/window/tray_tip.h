#pragma once

#include <QString>
#include <cstdint>

namespace varnel {

// Each line of the tray icon's tip holds at most this many characters.
inline constexpr int kTrayTipLength = 63;

// The one-line status shown as the tray icon's tip: "Varnel", "(TLS)" when
// the server is reached over TLS, the news server with its port, and where
// newsreaders reach the program when the local address field shows more
// than "localhost". TLS comes first so that a long name never cuts it off.
QString BuildTrayTipText(const QString& serverName, int remotePort, bool tls, const QString& proxyName,
                         int localPort);

// The status text with "2 parts with errors" on a second line when errors
// is not zero.
QString TrayTipWithErrors(const QString& statusText, std::int64_t errors);

// The part of each line of the status text that fits the tip.
QString TrayTipShown(const QString& statusText);

}  // namespace varnel
