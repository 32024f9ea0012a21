#pragma once

#include <QString>
#include <cstdint>

namespace varnel {

// Each line of the tray icon's tip holds at most this many characters.
inline constexpr int kTrayTipLength = 127;

// The status shown as the tray icon's tip, its addresses labelled: while
// listening (the local address field shows more than "localhost") "Varnel:
// newsreaders connect to 127.0.0.1:1119, relayed to news.example.net:563
// (TLS)"; while stopped "Varnel: stopped; news server news1:119"; without a
// server "Varnel".
QString BuildTrayTipText(const QString& serverName, int remotePort, bool tls, const QString& proxyName,
                         int localPort);

// The status text with "2 parts with errors" on a second line when errors
// is not zero.
QString TrayTipWithErrors(const QString& statusText, std::int64_t errors);

// The part of each line of the status text that fits the tip.
QString TrayTipShown(const QString& statusText);

}  // namespace varnel
