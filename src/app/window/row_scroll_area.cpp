/*
 * A frameless, widget-resizing scroll area without a horizontal bar. Its size hints follow the
 * height of the rows widget it holds.
 */
#include "app/window/row_scroll_area.h"

#include <QScrollBar>

namespace varnel {

RowScrollArea::RowScrollArea(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("rowScroller"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

QSize RowScrollArea::sizeHint() const {
    const QWidget* rows = widget();
    const int height = rows != nullptr ? rows->sizeHint().height() : 0;
    // The width comes from the base class; the height is all the rows', with std::max turning a
    // negative (invalid) hint into 0.
    return {QScrollArea::sizeHint().width(), std::max(0, height)};
}

QSize RowScrollArea::minimumSizeHint() const {
    // One row and the scroll bar's arrows fit; no rows, no room.
    const QWidget* rows = widget();
    const bool empty = rows == nullptr || rows->sizeHint().height() <= 0;
    // The minimum height is capped at 40: rows wanting 120 give 40, rows wanting 25 give 25. The
    // width leaves room for the vertical bar.
    return {verticalScrollBar()->sizeHint().width(), empty ? 0 : std::min(rows->sizeHint().height(), 40)};
}

}  // namespace varnel
