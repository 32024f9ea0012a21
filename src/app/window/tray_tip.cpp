#include "app/window/tray_tip.h"

namespace varnel {

QString BuildTrayTipText(const QString& serverName, int remotePort, const QString& proxyName,
                         int localPort) {
    QString text = QStringLiteral("Varnel");
    if (serverName.isEmpty()) {
        return text;
    }
    text += QStringLiteral(" [%1:%2]").arg(serverName).arg(remotePort);
    if (proxyName != QLatin1String("localhost")) {
        text += QStringLiteral(" [%1:%2]").arg(proxyName).arg(localPort);
    }
    return text;
}

QString TrayTipShown(const QString& statusText) {
    return statusText.left(kTrayTipLength);
}

}  // namespace varnel
