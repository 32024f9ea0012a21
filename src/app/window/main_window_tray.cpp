// Minimize to System Tray: when the window goes to the tray and comes back,
// and what the tray icon's tip says.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/tray_icon.h"
#include "app/window/tray_tip.h"
#include "indicators/activity_log.h"

namespace varnel {

void MainWindow::updateTrayTip() {
    if (m_tray == nullptr) return;
    m_tray->setTip(
        BuildTrayTipText(m_ui->serverAddress->currentText(), m_ui->remotePort->value(),
                         m_ui->tlsAction->isChecked(), m_ui->localAddress->text(), m_ui->localPort->value()),
        m_activityLog->counters().partsWithErrors);
}

void MainWindow::applyTrayOptions() {
    const bool keep = option(TOption::KeepTrayIcon);
    // Closing to the tray needs an icon to come back by.
    m_ui->optionAction(TOption::CloseToTray)->setEnabled(keep);
    if (m_tray == nullptr) {
        return;
    }
    if (keep) updateTrayTip();
    m_tray->keep(keep, windowIcon());
}

void MainWindow::notifyFailure(const QString& kind, const QString& text) {
    if (!option(TOption::NotifyOnErrors) || !m_notificationLimiter.allow(kind)) {
        return;
    }
    m_presenters.Notify(m_tray != nullptr ? m_tray->shownIcon() : nullptr, text);
}

void MainWindow::createTrayIcon() {
    m_tray = new TrayIcon(windowIcon(), m_ui->trayMenu, this);
    connect(m_tray, &TrayIcon::restoreRequested, this, &MainWindow::restoreFromTray);
    connect(m_ui->showAction, &QAction::triggered, this, &MainWindow::restoreFromTray);
}

void MainWindow::minimizeToTray() {
    if (!option(TOption::MinimizeToTray)) {
        return;
    }
    updateTrayTip();
    if (!m_tray->enterTray(windowIcon())) {
        return;
    }
    // Leave the taskbar once the minimize has run its course.
    QTimer::singleShot(0, this, [this] {
        if (m_tray->inTray() && (windowState() & Qt::WindowMinimized)) {
            hide();
        }
    });
}

void MainWindow::restoreFromTray() {
    if (m_tray != nullptr) m_tray->leaveTray(option(TOption::KeepTrayIcon));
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
