#include "indicators/qt_indicator_row.h"

#include <QBoxLayout>
#include <QFrame>
#include <QProgressBar>
#include <algorithm>

#include "indicators/display_name.h"
#include "indicators/indicator_box.h"
#include "indicators/indicator_light.h"
#include "indicators/indicator_name_panel.h"

namespace varnel {

namespace {

constexpr int kRowHeight = 18;
constexpr int kRowHeightWithBar = 32;

QBoxLayout& LayoutOf(QWidget& parent) {
    return *static_cast<QBoxLayout*>(parent.layout());
}

void Place(QWidget& child, QWidget& parent) {
    LayoutOf(parent).addWidget(&child);
    child.show();
}

void TakeOff(QWidget& child) {
    if (QWidget* parent = child.parentWidget()) {
        if (QLayout* layout = parent->layout()) {
            layout->removeWidget(&child);
        }
        child.setParent(nullptr);
    }
}

}  // namespace

TQtIndicatorRow::TQtIndicatorRow(TIndicatorBox& box)
    : FBox(&box),
      FRowPanel(std::make_unique<QFrame>()),
      FNamePanel(std::make_unique<TIndicatorNamePanel>()),
      FProgressBar(std::make_unique<QProgressBar>()),
      FLightPanel(std::make_unique<QWidget>()),
      FSendLight(std::make_unique<TIndicatorLight>()),
      FReceiveLight(std::make_unique<TIndicatorLight>()) {
    FRowPanel->setObjectName(QStringLiteral("FRowPanel"));
    FRowPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FRowPanel->setLineWidth(1);
    FRowPanel->setFixedHeight(16);
    // The frames' own 1-pixel bevels already keep the children inside.
    auto* rowLayout = new QVBoxLayout(FRowPanel.get());
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->setAlignment(Qt::AlignTop);

    FNamePanel->setObjectName(QStringLiteral("FNamePanel"));
    auto* nameLayout = new QHBoxLayout(FNamePanel.get());
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(0);
    nameLayout->addStretch(1);

    FProgressBar->setObjectName(QStringLiteral("FProgressBar"));
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);
    FProgressBar->setTextVisible(false);
    FProgressBar->setFixedHeight(kRowHeightWithBar - kRowHeight);

    FLightPanel->setObjectName(QStringLiteral("FLightPanel"));
    // Large enough to see at a glance beside the name.
    FLightPanel->setFixedSize(14, 14);
    auto* lightLayout = new QVBoxLayout(FLightPanel.get());
    lightLayout->setContentsMargins(0, 0, 0, 0);
    lightLayout->setSpacing(0);
    lightLayout->setAlignment(Qt::AlignTop);

    FSendLight->setObjectName(QStringLiteral("FSendLight"));
    FReceiveLight->setObjectName(QStringLiteral("FReceiveLight"));
}

TQtIndicatorRow::~TQtIndicatorRow() {
    DetachIndicator();
    if (FBox != nullptr) {
        FBox->ForgetRow(*this);
    }
    FProgressBar.reset();
    FReceiveLight.reset();
    FSendLight.reset();
    FLightPanel.reset();
    FNamePanel.reset();
    FRowPanel.reset();
}

void TQtIndicatorRow::DetachIndicator() {
    TakeOff(*FProgressBar);
    TakeOff(*FReceiveLight);
    TakeOff(*FSendLight);
    TakeOff(*FLightPanel);
    TakeOff(*FNamePanel);
    TakeOff(*FRowPanel);
    FNamePanel->SetText(QString());
    FNamePanel->SetMark(QString());
}

void TQtIndicatorRow::LayoutIndicator(const TIndicatorFlags& flags, const TByteString& displayName) {
    DetachIndicator();
    FRowPanel->setFixedHeight(kRowHeight);
    if (FBox != nullptr) {
        FBox->PlaceRow(*this, *FRowPanel);
    }
    Place(*FNamePanel, *FRowPanel);
    if (flags.FShowProgressBar) {
        FRowPanel->setFixedHeight(kRowHeightWithBar);
        Place(*FProgressBar, *FRowPanel);
    }
    if (flags.FShowLights) {
        Place(*FLightPanel, *FNamePanel);
        Place(*FSendLight, *FLightPanel);
        Place(*FReceiveLight, *FLightPanel);
    }
    if (flags.FShowFilename) {
        ShowIndicatorName(displayName);
    }
}

void TQtIndicatorRow::ShowIndicatorName(const TByteString& displayName) {
    // A new block: the last one's mark has had its time.
    FNamePanel->SetMark(QString());
    FNamePanel->SetText(RowNameText(displayName));
}

void TQtIndicatorRow::ShowIndicatorState(const TByteString& state) {
    FNamePanel->SetStateText(DisplayNameText(state));
}

void TQtIndicatorRow::ClearIndicatorName() {
    // A damaged part's name stays, marked, until the next block.
    if (FNamePanel->MarkReason().isEmpty()) {
        FNamePanel->SetText(QString());
    }
}

void TQtIndicatorRow::ShowBlockCheck(const TBlockCheck& check) {
    if (IsBlockError(check.Result) && !FNamePanel->Text().isEmpty()) {
        FNamePanel->SetMark(QString::fromStdString(BlockResultText(check)));
    }
}

void TQtIndicatorRow::SetProgressPosition(int position) {
    // QProgressBar ignores values outside its range; a full bar is meant.
    FProgressBar->setValue(std::clamp(position, 0, 100));
}

void TQtIndicatorRow::SetSendLight(bool on) {
    FSendLight->SetOn(on);
}

void TQtIndicatorRow::SetReceiveLight(bool on) {
    FReceiveLight->SetOn(on);
}

const QFrame& TQtIndicatorRow::RowPanel() const {
    return *FRowPanel;
}
const TIndicatorNamePanel& TQtIndicatorRow::NamePanel() const {
    return *FNamePanel;
}
const QProgressBar& TQtIndicatorRow::ProgressBar() const {
    return *FProgressBar;
}
const QWidget& TQtIndicatorRow::LightPanel() const {
    return *FLightPanel;
}
const TIndicatorLight& TQtIndicatorRow::SendLight() const {
    return *FSendLight;
}
const TIndicatorLight& TQtIndicatorRow::ReceiveLight() const {
    return *FReceiveLight;
}

}  // namespace varnel
