#pragma once

#include <QWidget>

namespace varnel {

// One send or receive light of an indicator row: a small rectangle with a
// 1-pixel black outline, lime while on, the panel's button face while off.
// Owned by its TQtIndicatorRow; it only shows what the relay tells it.
class TIndicatorLight final : public QWidget {
    Q_OBJECT
public:
    explicit TIndicatorLight(QWidget* parent = nullptr);

    void SetOn(bool on);
    bool IsOn() const { return FOn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FOn = false;
};

}  // namespace varnel
