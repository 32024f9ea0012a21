/*
 * Keeps the box's rows in the order of their first layout. Each row's panel is inserted at an
 * index that counts only the earlier rows whose panels currently sit in the box. Every place or
 * forget emits rowsChanged, so the window can resize.
 */
#include "indicators/indicator_box.h"

#include <QVBoxLayout>
#include <algorithm>

#include "indicators/qt_indicator_row.h"

namespace varnel {

IndicatorBox::IndicatorBox(QWidget* parent) : QFrame(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("pnlProgressBarBox"));
    setFrameStyle(QFrame::NoFrame);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
}

IndicatorBox::~IndicatorBox() {
    // Each row still alive detaches its controls and drops its pointer to the box, so neither side
    // reaches the other afterwards.
    for (QtIndicatorRow* row : m_rows) {
        row->detachIndicator();
        row->m_box = nullptr;
    }
}

std::unique_ptr<TIndicatorRow> IndicatorBox::CreateIndicator() {
    return std::make_unique<QtIndicatorRow>(*this);
}

void IndicatorBox::placeRow(QtIndicatorRow& row, QWidget& rowPanel) {
    auto it = std::find(m_rows.begin(), m_rows.end(), &row);
    if (it == m_rows.end()) {
        m_rows.push_back(&row);
        it = m_rows.end() - 1;
    }
    int index = 0;
    // For rows A, B, C with B's panel off the box, C goes in at index 1, right after A.
    for (auto before = m_rows.begin(); before != it; ++before) {
        if ((*before)->m_rowPanel->parentWidget() == this) {
            ++index;
        }
    }
    m_layout->insertWidget(index, &rowPanel);
    rowPanel.show();
    emit rowsChanged();
}

void IndicatorBox::forgetRow(QtIndicatorRow& row) {
    std::erase(m_rows, &row);
    emit rowsChanged();
}

std::vector<const QtIndicatorRow*> IndicatorBox::placedRows() const {
    std::vector<const QtIndicatorRow*> placed;
    // This walks the layout top to bottom and matches each panel to its row, so the order is the
    // one shown, not the order of first layout.
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* panel = m_layout->itemAt(i)->widget();
        for (const QtIndicatorRow* row : m_rows) {
            if (row->m_rowPanel.get() == panel) {
                placed.push_back(row);
            }
        }
    }
    return placed;
}

}  // namespace varnel
