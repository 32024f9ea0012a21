#include "indicators/indicator_box.h"

#include <QVBoxLayout>
#include <algorithm>

#include "indicators/qt_indicator_row.h"

namespace varnel {

TIndicatorBox::TIndicatorBox(QWidget* parent) : QFrame(parent), FLayout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("pnlProgressBarBox"));
    setFrameStyle(QFrame::NoFrame);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FLayout->setAlignment(Qt::AlignTop);
}

TIndicatorBox::~TIndicatorBox() {
    for (TQtIndicatorRow* row : FRows) {
        row->DetachIndicator();
        row->FBox = nullptr;
    }
}

std::unique_ptr<TIndicatorRow> TIndicatorBox::CreateIndicator() {
    return std::make_unique<TQtIndicatorRow>(*this);
}

void TIndicatorBox::PlaceRow(TQtIndicatorRow& row, QWidget& rowPanel) {
    auto it = std::find(FRows.begin(), FRows.end(), &row);
    if (it == FRows.end()) {
        FRows.push_back(&row);
        it = FRows.end() - 1;
    }
    int index = 0;
    for (auto before = FRows.begin(); before != it; ++before) {
        if ((*before)->FRowPanel->parentWidget() == this) {
            ++index;
        }
    }
    FLayout->insertWidget(index, &rowPanel);
    rowPanel.show();
    emit rowsChanged();
}

void TIndicatorBox::ForgetRow(TQtIndicatorRow& row) {
    std::erase(FRows, &row);
    emit rowsChanged();
}

std::vector<const TQtIndicatorRow*> TIndicatorBox::PlacedRows() const {
    std::vector<const TQtIndicatorRow*> placed;
    for (int i = 0; i < FLayout->count(); ++i) {
        QWidget* panel = FLayout->itemAt(i)->widget();
        for (const TQtIndicatorRow* row : FRows) {
            if (row->FRowPanel.get() == panel) {
                placed.push_back(row);
            }
        }
    }
    return placed;
}

}  // namespace varnel
