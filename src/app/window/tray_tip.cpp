#include "app/window/tray_tip.h"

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
    const QString count = errors == 1 ? QStringLiteral(" - 1 part with errors")
                                      : QStringLiteral(" - %1 parts with errors").arg(errors);
    return statusText.left(kTrayTipLength - count.size()) + count;
}

QString TrayTipShown(const QString& statusText) {
    return statusText.left(kTrayTipLength);
}

}  // namespace varnel
