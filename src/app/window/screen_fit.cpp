/*
 * Picks the available screen area that overlaps a window most, shrinks the window to that area and
 * clamps its position inside it. FitWindowIntoScreens works this out on the frame and applies the
 * change to the widget's own size and position.
 */
#include "app/window/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace varnel {

namespace {

qint64 Area(const QRect& rect) {
    // An empty intersection is invalid and counts as 0; qint64 keeps large width-by-height
    // products from overflowing int.
    return rect.isValid() ? qint64(rect.width()) * rect.height() : 0;
}

}  // namespace

QRect ScreenHolding(const QRect& wanted, const QList<QRect>& available) {
    if (available.isEmpty()) {
        return {};
    }
    QRect screen = available.front();
    // Starting from 0 with the first area means no overlap picks the first area (the primary). A
    // tie keeps the earlier area, because only a larger overlap replaces it.
    qint64 best = 0;
    for (const QRect& area : available) {
        const qint64 shared = Area(area.intersected(wanted));
        if (shared > best) {
            best = shared;
            screen = area;
        }
    }
    return screen;
}

QRect FitIntoScreens(const QRect& wanted, const QList<QRect>& available) {
    if (available.isEmpty()) {
        return wanted;
    }
    const QRect screen = ScreenHolding(wanted, available);
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(screen.size()));
    // QRect's right edge is inclusive, hence +1. On a screen spanning 0..1919, an 800-wide window
    // at left 1500 is clamped to 1120.
    fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() + 1 - fitted.height()));
    return fitted;
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        areas << primary->availableGeometry();
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas << screen->availableGeometry();
        }
    }
    return areas;
}

void FitWindowIntoScreens(QWidget& window) {
    const int allowance = 2 * window.fontMetrics().height();
    const QRect frame = window.isVisible()
                            ? window.frameGeometry()
                            : QRect(window.pos(), window.size() + QSize(allowance / 2, allowance));
    const QRect fitted = FitIntoScreens(frame, AvailableScreenAreas());
    if (fitted.size() != frame.size()) {
        // The shrink worked out on the frame is taken off the client size, so the frame margins
        // stay.
        window.resize(window.size() - (frame.size() - fitted.size()));
    }
    if (fitted.topLeft() != frame.topLeft()) {
        window.move(window.pos() + (fitted.topLeft() - frame.topLeft()));
    }
}

}  // namespace varnel
