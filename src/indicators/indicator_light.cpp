#include "indicators/indicator_light.h"

#include <QPainter>

namespace varnel {

IndicatorLight::IndicatorLight(QWidget* parent) : QWidget(parent) {
    setFixedHeight(7);
    // It fills all of itself: what lies under it is not painted again.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void IndicatorLight::setOn(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    m_litSincePaint = m_litSincePaint || on;
    m_pacer.request();
}

void IndicatorLight::paintEvent(QPaintEvent*) {
    const bool lit = m_on || m_litSincePaint;
    m_litSincePaint = false;
    if (lit && !m_on) m_pacer.request();  // off again at the next showing
    QPainter painter(this);
    const QColor fill = lit ? QColor(0, 255, 0) : palette().color(QPalette::Button);
    painter.fillRect(rect(), fill);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace varnel
