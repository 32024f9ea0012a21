// Minimize to System Tray: the icon, its status tip and its mouse actions.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "main_window.h"
#include "tray_tip.h"

namespace varnel {

void TfrmMain::UpdateTrayTip() {
    FTrayTipText = BuildTrayTipText(edtServerName->currentText(), sedtPort->value(), edtProxyName->text(),
                                    sedtProxyPort->value());
    if (FTrayIconShown && FTrayIcon != nullptr) {
        FTrayIcon->setToolTip(TrayTipShown(FTrayTipText));
    }
}

void TfrmMain::ApplicationEvents1Minimize() {
    if (!ActionMinimizetoSystemTray->isChecked()) {
        return;
    }
    UpdateTrayTip();
    FTrayIconShown = true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray on this desktop: the window stays minimized on the taskbar.
        return;
    }
    if (FTrayIcon == nullptr) {
        FTrayIcon = new QSystemTrayIcon(windowIcon(), this);
        FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        FTrayIcon->setContextMenu(PopupMenu1);
        connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
                TrayIconDoubleClick();
            }
        });
    }
    FTrayIcon->setToolTip(TrayTipShown(FTrayTipText));
    FTrayIcon->show();
    // Leave the taskbar once the minimize has run its course.
    QTimer::singleShot(0, this, [this] {
        if (FTrayIconShown && (windowState() & Qt::WindowMinimized)) {
            hide();
        }
    });
}

void TfrmMain::TrayIconDoubleClick() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
    if (FTrayIcon != nullptr) {
        FTrayIcon->hide();
    }
    FTrayIconShown = false;
}

}  // namespace varnel
