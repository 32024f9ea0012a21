#pragma once

#include <QString>

namespace varnel {

// The tray icon's tip holds at most this many characters.
inline constexpr int kTrayTipLength = 63;

// The one-line status shown as the tray icon's tip: "Varnel", the news
// server with its port, and where newsreaders reach the program when the
// local address field shows more than "localhost".
QString BuildTrayTipText(const QString& serverName, int remotePort, const QString& proxyName,
                         int localPort);

// The part of the status text that fits the tip.
QString TrayTipShown(const QString& statusText);

}  // namespace varnel
