/*
 * A QLabel that emits clicked when the left button is released over it. A helper gives it link
 * colour, an underline and a pointing cursor.
 */
#include "services/clickable_label.h"

#include <QMouseEvent>

namespace varnel {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so a network address is never read as markup.
    setTextFormat(Qt::PlainText);
}

void ClickableLabel::styleAsLink() {
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(linkPalette);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label, after dragging off it, emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

}  // namespace varnel
