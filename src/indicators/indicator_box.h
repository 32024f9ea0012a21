#pragma once

#include <QFrame>
#include <memory>
#include <vector>

#include "service/indicator_row.h"

class QVBoxLayout;

namespace varnel {

class QtIndicatorRow;

// pnlProgressBarBox: the bevel-less panel of the main window in which the
// connections' indicator rows stack, oldest first. Its height is the sum of
// the rows it holds; the window follows it (rowsChanged) as far as the
// screen allows and scrolls the rest. The window owns the box; every row belongs
// to its relay and must be gone before the box is, or the box takes the
// row's controls off itself when it is destroyed so they are not freed twice.
class IndicatorBox final : public QFrame, public TIndicatorStrip {
    Q_OBJECT
public:
    explicit IndicatorBox(QWidget* parent = nullptr);
    ~IndicatorBox() override;

    std::unique_ptr<TIndicatorRow> CreateIndicator() override;

    // Rows currently placed, top to bottom (tests and the window's checks).
    std::vector<const QtIndicatorRow*> placedRows() const;

signals:
    // A row was placed, taken off or forgotten: the box's height changed.
    void rowsChanged();

private:
    friend class QtIndicatorRow;
    // A row's first layout takes the next place at the bottom; a re-layout
    // puts it back where it was.
    void placeRow(QtIndicatorRow& row, QWidget& rowPanel);
    void forgetRow(QtIndicatorRow& row);

    QVBoxLayout* m_layout;
    std::vector<QtIndicatorRow*> m_rows;  // in order of first layout
};

}  // namespace varnel
