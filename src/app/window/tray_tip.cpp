#include "app/window/tray_tip.h"

#include <QStringList>

namespace varnel {

QString BuildTrayTipText(const QString& serverName, int remotePort, bool tls, const QString& proxyName,
                         int localPort) {
    QString text = QStringLiteral("Varnel");
    if (serverName.isEmpty()) {
        return text;
    }
    if (tls) {
        text += QStringLiteral(" (TLS)");
    }
    text += QStringLiteral(" [%1:%2]").arg(serverName).arg(remotePort);
    if (proxyName != QLatin1String("localhost")) {
        text += QStringLiteral(" [%1:%2]").arg(proxyName).arg(localPort);
    }
    return text;
}

QString TrayTipWithErrors(const QString& statusText, std::int64_t errors) {
    if (errors == 0) {
        return statusText;
    }
    // A line of its own: the status above it keeps its closing bracket.
    const QString count = errors == 1 ? QStringLiteral("\n1 part with errors")
                                      : QStringLiteral("\n%1 parts with errors").arg(errors);
    return statusText + count;
}

QString TrayTipShown(const QString& statusText) {
    QStringList lines = statusText.split(QLatin1Char('\n'));
    for (QString& line : lines) line = line.left(kTrayTipLength);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace varnel
