// Minimize to System Tray: the icon, its status tip and its mouse actions.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/tray_tip.h"
#include "indicators/activity_log.h"

namespace varnel {

void MainWindow::updateTrayTip() {
    m_trayTipErrors = m_activityLog->counters().partsWithErrors;
    m_trayTipText = TrayTipWithErrors(BuildTrayTipText(m_ui->serverAddress->currentText(), m_ui->remotePort->value(),
                                                       m_ui->localAddress->text(), m_ui->localPort->value()),
                                      m_trayTipErrors);
    if (m_trayIconShown && m_trayIcon != nullptr) {
        m_trayIcon->setToolTip(TrayTipShown(m_trayTipText));
    }
}

void MainWindow::minimizeToTray() {
    if (!option(TOption::MinimizeToTray)) {
        return;
    }
    updateTrayTip();
    m_trayIconShown = true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray on this desktop: the window stays minimized on the taskbar.
        return;
    }
    if (m_trayIcon == nullptr) {
        m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
        m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
        m_trayIcon->setContextMenu(m_ui->trayMenu);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
                restoreFromTray();
            }
        });
    }
    m_trayIcon->setToolTip(TrayTipShown(m_trayTipText));
    m_trayIcon->show();
    // Leave the taskbar once the minimize has run its course.
    QTimer::singleShot(0, this, [this] {
        if (m_trayIconShown && (windowState() & Qt::WindowMinimized)) {
            hide();
        }
    });
}

void MainWindow::restoreFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
    if (m_trayIcon != nullptr) {
        m_trayIcon->hide();
    }
    m_trayIconShown = false;
}

}  // namespace varnel
