/*
 * Builds the tray tip in three steps: BuildTrayTipText labels the addresses, TrayTipWithErrors
 * adds an error-count line, and TrayTipShown cuts each line to kTrayTipLength characters for
 * display.
 */
#include "app/window/tray_tip.h"

#include <QStringList>

namespace varnel {

QString BuildTrayTipText(const QString& serverName, int remotePort, bool tls, const QString& proxyName,
                         int localPort) {
    if (serverName.isEmpty()) {
        return QStringLiteral("Varnel");
    }
    const QString server = QStringLiteral("%1:%2%3")
                               .arg(serverName)
                               .arg(remotePort)
                               .arg(tls ? QStringLiteral(" (TLS)") : QString());
    // Only a proxy name of exactly "localhost" counts as stopped; any other name, including an
    // empty one, gives the listening form.
    if (proxyName == QLatin1String("localhost")) {
        return QStringLiteral("Varnel: stopped; news server %1").arg(server);
    }
    return QStringLiteral("Varnel: newsreaders connect to %1:%2, relayed to %3")
        .arg(proxyName)
        .arg(localPort)
        .arg(server);
}

QString TrayTipWithErrors(const QString& statusText, std::int64_t errors) {
    if (errors == 0) {
        return statusText;
    }
    // A line of its own, under the addresses.
    const QString count = errors == 1 ? QStringLiteral("\n1 part with errors")
                                      : QStringLiteral("\n%1 parts with errors").arg(errors);
    return statusText + count;
}

QString TrayTipShown(const QString& statusText) {
    QStringList lines = statusText.split(QLatin1Char('\n'));
    // Each line is cut on its own, so a long address line cannot push the error count out; for
    // example, lines of 200 and 20 characters become 127 and 20.
    for (QString& line : lines) line = line.left(kTrayTipLength);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace varnel
