#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace varnel {

// The window's tray icon: one for the life of the window, shown and hidden,
// so a second minimize can never add a second icon. It shows for the whole
// run (Keep Tray Icon) or while the window is in the tray, with the menu it
// is given and the status as its tip. Owned by the window, which decides
// when it goes to the tray and comes back.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    TrayIcon(const QIcon& icon, QMenu* menu, QObject* parent);
    ~TrayIcon() override;  // the icon leaves the tray
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The tip: the status (BuildTrayTipText) and, when there are any, the
    // parts with errors.
    void setTip(const QString& status, std::int64_t partsWithErrors);
    const QString& tipText() const { return m_tipText; }
    std::int64_t tipErrors() const { return m_tipErrors; }

    // Keep Tray Icon: on, the icon shows (where the desktop has a tray); off,
    // it goes unless the window is in the tray.
    void keep(bool on, const QIcon& icon);
    // The window goes to the tray. False where the desktop has no tray: the
    // window then stays minimized on the taskbar.
    bool enterTray(const QIcon& icon);
    // The window came back; the icon stays only when kept.
    void leaveTray(bool kept);
    bool inTray() const { return m_inTray; }

    bool isVisible() const;
    // The icon while it shows, for a balloon where the desktop sends no
    // notifications; null while hidden.
    QSystemTrayIcon* shownIcon() const;
    QSystemTrayIcon& icon() const { return *m_icon; }

signals:
    // A click or a double click: the window is wanted back.
    void restoreRequested();

private:
    QSystemTrayIcon* m_icon;
    QString m_tipText;
    std::int64_t m_tipErrors = 0;
    bool m_inTray = false;
};

}  // namespace varnel
