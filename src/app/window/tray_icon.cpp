/*
 * Wraps one QSystemTrayIcon, made with the object and afterwards only shown or hidden, and turns
 * its Trigger and DoubleClick activations into restoreRequested. Two inputs decide whether it
 * shows: keep, for the Keep Tray Icon option, and enterTray with leaveTray, which track m_inTray.
 * keep(false) does not hide the icon while m_inTray is set, and leaveTray hides it unless told it
 * is kept.
 */
#include "app/window/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "app/window/tray_tip.h"

namespace varnel {

TrayIcon::TrayIcon(const QIcon& icon, QMenu* menu, QObject* parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(icon, this)) {
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Many trays report a single click only (Trigger); a double click
        // may come as a click and then a double click: either restores.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            emit restoreRequested();
        }
    });
}

TrayIcon::~TrayIcon() {
    m_icon->hide();
}

// The count and the full text are stored before any cut, so tipText and tipErrors report what was
// asked for, not what the tray shows.
void TrayIcon::setTip(const QString& status, std::int64_t partsWithErrors) {
    m_tipErrors = partsWithErrors;
    m_tipText = TrayTipWithErrors(status, partsWithErrors);
    m_icon->setToolTip(TrayTipShown(m_tipText));
}

void TrayIcon::keep(bool on, const QIcon& icon) {
    if (on && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon->setIcon(icon);
        m_icon->show();
    } else if (!on && !m_inTray) {
        m_icon->hide();
    }
}

bool TrayIcon::enterTray(const QIcon& icon) {
    m_inTray = true;
    // m_inTray is set even where no tray exists, so a later keep(false) leaves the icon alone
    // until leaveTray clears it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    m_icon->setIcon(icon);
    m_icon->show();
    return true;
}

void TrayIcon::leaveTray(bool kept) {
    m_inTray = false;
    if (!kept) m_icon->hide();
}

bool TrayIcon::isVisible() const {
    return m_icon->isVisible();
}

QSystemTrayIcon* TrayIcon::shownIcon() const {
    return m_icon->isVisible() ? m_icon : nullptr;
}

}  // namespace varnel
