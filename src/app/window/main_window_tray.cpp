// Minimize to System Tray: the icon, its status tip and its mouse actions.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/tray_tip.h"
#include "indicators/activity_log.h"

namespace varnel {

void MainWindow::updateTrayTip() {
    m_trayTipErrors = m_activityLog->counters().partsWithErrors;
    m_trayTipText = TrayTipWithErrors(
        BuildTrayTipText(m_ui->serverAddress->currentText(), m_ui->remotePort->value(),
                         m_ui->tlsAction->isChecked(), m_ui->localAddress->text(), m_ui->localPort->value()),
        m_trayTipErrors);
    if (m_trayIcon != nullptr) {
        m_trayIcon->setToolTip(TrayTipShown(m_trayTipText));
    }
}

void MainWindow::applyTrayOptions() {
    const bool keep = option(TOption::KeepTrayIcon);
    // Closing to the tray needs an icon to come back by.
    m_ui->optionAction(TOption::CloseToTray)->setEnabled(keep);
    if (m_trayIcon == nullptr) {
        return;
    }
    if (keep && QSystemTrayIcon::isSystemTrayAvailable()) {
        updateTrayTip();
        m_trayIcon->setIcon(windowIcon());
        m_trayIcon->show();
    } else if (!keep && !m_trayIconShown) {
        m_trayIcon->hide();
    }
}

void MainWindow::notifyFailure(const QString& kind, const QString& text) {
    if (!option(TOption::NotifyOnErrors)) {
        return;
    }
    const auto now = m_notificationClock();
    const auto last = m_lastNotified.find(kind);
    if (last != m_lastNotified.end() && now - last->second < std::chrono::minutes(1)) {
        return;
    }
    m_lastNotified[kind] = now;
    m_presenters.Notify(m_trayIcon != nullptr && m_trayIcon->isVisible() ? m_trayIcon : nullptr, text);
}

// One icon for the life of the window, shown and hidden: a second
// minimize can never add a second icon.
void MainWindow::createTrayIcon() {
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setContextMenu(m_ui->trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Many trays report a single click only (Trigger); a double click
        // may come as a click and then a double click: either restores.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            restoreFromTray();
        }
    });
    connect(m_ui->showAction, &QAction::triggered, this, &MainWindow::restoreFromTray);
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
    m_trayIcon->setIcon(windowIcon());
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
    m_trayIconShown = false;
    if (m_trayIcon != nullptr && !option(TOption::KeepTrayIcon)) {
        m_trayIcon->hide();
    }
    bringToFront();
}

void MainWindow::bringToFront() {
    showNormal();
    // Unmapped and mapped again, the window is new to the window manager,
    // which forgets that it was to stay on top: say it again.
    if (option(TOption::StayOnTop)) {
        if (QWindow* handle = windowHandle()) {
            handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
        }
    }
    raise();
    activateWindow();
}

}  // namespace varnel
