#include "indicators/indicator_name_panel.h"

#include <QPainter>
#include <algorithm>

namespace varnel {

TIndicatorNamePanel::TIndicatorNamePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TIndicatorNamePanel::SetText(const QString& text) {
    if (text == FText) {
        return;
    }
    FText = text;
    setToolTip(FMarkReason.isEmpty() ? text : FMarkReason);
    update();
}

void TIndicatorNamePanel::SetMark(const QString& reason) {
    if (reason == FMarkReason) {
        return;
    }
    FMarkReason = reason;
    setToolTip(reason.isEmpty() ? FText : reason);
    update();
}

void TIndicatorNamePanel::SetStateText(const QString& text) {
    if (text == FStateText) {
        return;
    }
    FStateText = text;
    if (FText.isEmpty()) {
        update();
    }
}

QSize TIndicatorNamePanel::sizeHint() const {
    return {0, 16};
}

QSize TIndicatorNamePanel::minimumSizeHint() const {
    return {0, 16};
}

void TIndicatorNamePanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QString& text = ShownText();
    if (text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // The light panel sits inside the right edge; keep the text clear of it.
    QRect area = contentsRect().adjusted(2, 0, -16, 0);
    if (!FMarkReason.isEmpty()) {
        const int side = std::min(8, area.height());
        const QRect mark(area.left(), area.top() + (area.height() - side) / 2, side, side);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xD0, 0x10, 0x10));
        painter.drawEllipse(mark);
        area.setLeft(mark.right() + 3);
    }
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideMiddle, area.width());
    const bool isState = FText.isEmpty();
    painter.setPen(palette().color(isState ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter, shown);
}

}  // namespace varnel
