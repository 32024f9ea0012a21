/*
 * Decides which addresses may reach the desktop and opens them through a replaceable opener.
 */
#include "services/web_address.h"

#include <QDesktopServices>

namespace varnel {

TUrlOpener DesktopUrlOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool IsOpenableWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // StrictMode rejects malformed text, the host test refuses forms like "http:page", and the
    // scheme is lowered so "HTTPS" passes.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenWebAddress(const QString& address, const TUrlOpener& opener) {
    if (!opener || !IsOpenableWebAddress(address)) return false;
    return opener(QUrl(address, QUrl::StrictMode));
}

}  // namespace varnel
