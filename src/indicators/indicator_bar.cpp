#include "indicators/indicator_bar.h"

#include <QPainter>
#include <algorithm>

namespace varnel {

IndicatorBar::IndicatorBar(QWidget* parent) : QWidget(parent) {
    // It fills all of itself: the row under it is not painted again.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void IndicatorBar::setValue(int value) {
    value = std::clamp(value, 0, kMaximum);
    if (value == m_value) return;
    m_value = value;
    // Most steps of a wide download move the fill by no pixel at all.
    if (filledWidth(value) != m_paintedWidth) m_pacer.request();
}

int IndicatorBar::filledWidth(int value) const {
    return std::max(width() - 2, 0) * value / kMaximum;
}

void IndicatorBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_paintedWidth = -1;
}

void IndicatorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    m_paintedWidth = filledWidth(m_value);
    m_shownValue = m_value;
    const QRect filled(inside.topLeft(), QSize(m_paintedWidth, inside.height()));
    painter.fillRect(inside, palette().color(QPalette::Base));
    painter.fillRect(filled, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace varnel
