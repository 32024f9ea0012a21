#include "app/window/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace varnel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus) : m_bus(bus) {}

bool DesktopNotifier::notify(const QString& text) const {
    QDBusConnectionInterface* bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (bus == nullptr) return false;
    // A service not yet running may be one the bus starts on the first call.
    if (!bus->isServiceRegistered(kService).value() &&
        !bus->activatableServiceNames().value().contains(kService))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("Notify"));
    // Normal urgency: a failure worth seeing, not one that stays until clicked.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar{1})}};
    call << QStringLiteral("Varnel") << uint{0} << QStringLiteral("varnel") << QStringLiteral("Varnel")
         << text << QStringList() << hints << -1;
    return m_bus.send(call);
}

}  // namespace varnel
