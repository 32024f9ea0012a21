#pragma once

#include <QWidget>

#include "indicators/paint_pacer.h"

namespace varnel {

// The progress bar of an indicator row: a sunken outline filled from the
// left in the highlight colour, 0 to 100. Painted by hand in one fill, and
// only when the filled width changes: a style's bar (gradients, rounded
// corners, a repaint of its own at every step) cost the GUI thread more
// than the rest of the row together. Its changes show at most ten times a
// second, with the other rows' in the same pass.
class IndicatorBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximum = 100;

    explicit IndicatorBar(QWidget* parent = nullptr);

    // Outside 0..100 a full or empty bar is meant.
    void setValue(int value);
    int value() const { return m_value; }
    // The value the last paint showed: the user sees the bar lag its value
    // by up to an interval.
    int shownValue() const { return m_shownValue; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The filled part's width inside the outline, in pixels.
    int filledWidth(int value) const;

    int m_value = 0;
    int m_paintedWidth = -1;  // what the last paint filled; -1 before the first
    int m_shownValue = 0;
    PaintPacer m_pacer{*this};
};

}  // namespace varnel
