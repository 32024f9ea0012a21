#pragma once

#include <QWidget>

#include "indicators/paint_pacer.h"

namespace varnel {

// One send or receive light of an indicator row: a small rectangle with a
// 1-pixel black outline, lime while on, the panel's button face while off.
// Owned by its QtIndicatorRow; it only shows what the relay tells it, at
// most ten times a second: a flash shorter than that still shows, for one.
class IndicatorLight final : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorLight(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
    bool m_litSincePaint = false;
    PaintPacer m_pacer{*this};
};

}  // namespace varnel
