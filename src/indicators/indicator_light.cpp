#include "indicators/indicator_light.h"

#include <QPainter>

namespace varnel {

IndicatorLight::IndicatorLight(QWidget* parent) : QWidget(parent) {
    setFixedHeight(7);
}

void IndicatorLight::setOn(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    update();
}

void IndicatorLight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor fill = m_on ? QColor(0, 255, 0) : palette().color(QPalette::Button);
    painter.fillRect(rect(), fill);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace varnel
