#include "indicators/indicator_light.h"

#include <QPainter>

namespace varnel {

TIndicatorLight::TIndicatorLight(QWidget* parent) : QWidget(parent) {
    setFixedHeight(7);
}

void TIndicatorLight::SetOn(bool on) {
    if (on == FOn) {
        return;
    }
    FOn = on;
    update();
}

void TIndicatorLight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor fill = FOn ? QColor(0, 255, 0) : palette().color(QPalette::Button);
    painter.fillRect(rect(), fill);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace varnel
