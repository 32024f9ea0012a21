/*
 * Copies the window's position, size and maximized flag between a QWidget and TStoredSettings.
 */
#include "app/window/window_placement.h"

#include <QWidget>

#include "settings/settings_values.h"

namespace varnel {

void RestorePlacement(QWidget& window, const TStoredSettings& settings) {
    if (settings.Maximized) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    const QSize kept(settings.Width.value_or(window.width()), settings.Height.value_or(window.height()));
    // An unset Width or Height keeps the current one, and a kept size below minimumSizeHint grows
    // to it.
    window.setGeometry(QRect(QPoint(settings.Left, settings.Top), kept.expandedTo(window.minimumSizeHint())));
}

void StorePlacement(const QWidget& window, TStoredSettings& settings) {
    settings.Top = window.geometry().y();
    settings.Left = window.geometry().x();
    // While maximized, the normal geometry is stored, or the current one if that is invalid.
    const QRect normal = window.isMaximized() && window.normalGeometry().isValid() ? window.normalGeometry()
                                                                                   : window.geometry();
    settings.Width = normal.width();
    settings.Height = normal.height();
    settings.Maximized = window.isMaximized();
}

}  // namespace varnel
