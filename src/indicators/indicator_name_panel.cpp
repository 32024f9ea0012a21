#include "indicators/indicator_name_panel.h"

#include <QPainter>
#include <algorithm>

namespace varnel {

IndicatorNamePanel::IndicatorNamePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void IndicatorNamePanel::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setToolTip(m_markReason.isEmpty() ? text : m_markReason);
    m_pacer.request();
}

void IndicatorNamePanel::setMark(const QString& reason) {
    if (reason == m_markReason) {
        return;
    }
    m_markReason = reason;
    setToolTip(reason.isEmpty() ? m_text : reason);
    m_pacer.request();
}

void IndicatorNamePanel::setStateText(const QString& text, bool moving) {
    if (text == m_stateText && moving == m_stateMoving) {
        return;
    }
    m_stateText = text;
    m_stateMoving = moving;
    if (m_text.isEmpty()) {
        m_pacer.request();
    }
}

QSize IndicatorNamePanel::sizeHint() const {
    return {0, 16};
}

QSize IndicatorNamePanel::minimumSizeHint() const {
    return {0, 16};
}

void IndicatorNamePanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QString& text = shownText();
    if (text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // The light panel sits inside the right edge; keep the text clear of it.
    QRect area = contentsRect().adjusted(2, 0, -16, 0);
    if (!m_markReason.isEmpty()) {
        const int side = std::min(8, area.height());
        const QRect mark(area.left(), area.top() + (area.height() - side) / 2, side, side);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xD0, 0x10, 0x10));
        painter.drawEllipse(mark);
        area.setLeft(mark.right() + 3);
    }
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideMiddle, area.width());
    const bool grey = m_text.isEmpty() && !m_stateMoving;
    painter.setPen(palette().color(grey ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter, shown);
}

}  // namespace varnel
