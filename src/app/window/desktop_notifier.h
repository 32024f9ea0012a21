#pragma once

#include <QDBusConnection>
#include <QString>

namespace varnel {

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications) on a D-Bus session bus, which shows them
// whether or not Varnel has a tray icon.
class DesktopNotifier {
public:
    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus());

    // A notification titled "Varnel" saying `text`, sent without waiting
    // for the answer; false, and nothing sent, when the bus has no
    // notification service running or ready to start.
    bool notify(const QString& text) const;

private:
    QDBusConnection m_bus;
};

}  // namespace varnel
