/*
 * Builds one connection's indicator row from six owned widgets and lays it out again on each
 * LayoutIndicator. The constructor creates the widgets unparented and gives the row, name and
 * light panels their layouts. LayoutIndicator first takes every widget off. It then places the row
 * panel in the box, the name panel and the optional progress bar in the row panel, and the lights
 * in the name panel, so options can change between calls without leaving stale widgets. Taking a
 * widget off clears its parent again, so the unique_ptrs stay the only owners the destructor
 * frees.
 */
#include "indicators/qt_indicator_row.h"

#include <QBoxLayout>
#include <QFrame>

#include "indicators/display_name.h"
#include "indicators/indicator_bar.h"
#include "indicators/indicator_box.h"
#include "indicators/indicator_light.h"
#include "indicators/indicator_name_panel.h"

namespace varnel {

namespace {

// Row heights without and with the progress bar; the bar gets the difference, 32 − 18 = 14 pixels.
constexpr int kRowHeight = 18;
constexpr int kRowHeightWithBar = 32;

// The cast assumes a box layout; each parent Place is given here gets one in the constructor.
QBoxLayout& LayoutOf(QWidget& parent) {
    return *static_cast<QBoxLayout*>(parent.layout());
}

void Place(QWidget& child, QWidget& parent) {
    LayoutOf(parent).addWidget(&child);
    // Reparenting through addWidget leaves the widget hidden, so it is shown again here.
    child.show();
}

void TakeOff(QWidget& child) {
    if (QWidget* parent = child.parentWidget()) {
        if (QLayout* layout = parent->layout()) {
            layout->removeWidget(&child);
        }
        // Clearing the parent keeps Qt from deleting the child along with its old parent; the
        // row's unique_ptr stays its only owner.
        child.setParent(nullptr);
    }
}

}  // namespace

QtIndicatorRow::QtIndicatorRow(IndicatorBox& box)
    : m_box(&box),
      m_rowPanel(std::make_unique<QFrame>()),
      m_namePanel(std::make_unique<IndicatorNamePanel>()),
      m_progressBar(std::make_unique<IndicatorBar>()),
      m_lightPanel(std::make_unique<QWidget>()),
      m_sendLight(std::make_unique<IndicatorLight>()),
      m_receiveLight(std::make_unique<IndicatorLight>()) {
    m_rowPanel->setObjectName(QStringLiteral("FRowPanel"));
    m_rowPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_rowPanel->setLineWidth(1);
    m_rowPanel->setFixedHeight(16);
    // The frames' own 1-pixel bevels already keep the children inside.
    auto* rowLayout = new QVBoxLayout(m_rowPanel.get());
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->setAlignment(Qt::AlignTop);

    m_namePanel->setObjectName(QStringLiteral("FNamePanel"));
    auto* nameLayout = new QHBoxLayout(m_namePanel.get());
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(0);
    // The stretch pushes the light panel, added after it in LayoutIndicator, to the right edge of
    // the name panel.
    nameLayout->addStretch(1);

    m_progressBar->setObjectName(QStringLiteral("FProgressBar"));
    m_progressBar->setFixedHeight(kRowHeightWithBar - kRowHeight);

    m_lightPanel->setObjectName(QStringLiteral("FLightPanel"));
    // Large enough to see at a glance beside the name.
    m_lightPanel->setFixedSize(14, 14);
    auto* lightLayout = new QVBoxLayout(m_lightPanel.get());
    lightLayout->setContentsMargins(0, 0, 0, 0);
    lightLayout->setSpacing(0);
    lightLayout->setAlignment(Qt::AlignTop);

    m_sendLight->setObjectName(QStringLiteral("FSendLight"));
    m_receiveLight->setObjectName(QStringLiteral("FReceiveLight"));
}

QtIndicatorRow::~QtIndicatorRow() {
    // The controls come off their parents first, so no Qt parent still holds a widget when the
    // resets below free it.
    detachIndicator();
    if (m_box != nullptr) {
        // The box is told only while it still exists; m_box is nulled when the box goes.
        m_box->forgetRow(*this);
    }
    m_progressBar.reset();
    m_receiveLight.reset();
    m_sendLight.reset();
    m_lightPanel.reset();
    m_namePanel.reset();
    m_rowPanel.reset();
}

void QtIndicatorRow::detachIndicator() {
    TakeOff(*m_progressBar);
    TakeOff(*m_receiveLight);
    TakeOff(*m_sendLight);
    TakeOff(*m_lightPanel);
    TakeOff(*m_namePanel);
    TakeOff(*m_rowPanel);
    // Emptying name and mark keeps a re-laid-out row from showing the previous block's name or
    // mark.
    m_namePanel->setText(QString());
    m_namePanel->setMark(QString());
}

void QtIndicatorRow::LayoutIndicator(const TShowOptions& options, const TByteString& displayName) {
    detachIndicator();
    // The height is reset before the options are read, so a row that had a bar and now has none
    // shrinks back to 18.
    m_rowPanel->setFixedHeight(kRowHeight);
    if (m_box != nullptr) {
        m_box->placeRow(*this, *m_rowPanel);
    }
    Place(*m_namePanel, *m_rowPanel);
    if (options.ShowProgressBar) {
        m_rowPanel->setFixedHeight(kRowHeightWithBar);
        Place(*m_progressBar, *m_rowPanel);
    }
    if (options.ShowLights) {
        Place(*m_lightPanel, *m_namePanel);
        Place(*m_sendLight, *m_lightPanel);
        Place(*m_receiveLight, *m_lightPanel);
    }
    if (options.ShowFilename) {
        // With ShowFilename off the name stays empty after the detach, so the panel falls back to
        // its state text.
        ShowIndicatorName(displayName);
    }
}

void QtIndicatorRow::ShowIndicatorName(const TByteString& displayName) {
    // A new block: the last one's mark has had its time.
    m_namePanel->setMark(QString());
    m_namePanel->setText(RowNameText(displayName));
}

void QtIndicatorRow::ShowIndicatorState(const TByteString& state, TConnectionActivity activity) {
    // Only Moving draws in the text's colour; every other activity is drawn grey.
    m_namePanel->setStateText(DisplayNameText(state), activity == TConnectionActivity::Moving);
}

void QtIndicatorRow::ClearIndicatorName() {
    // A damaged part's name stays, marked, until the next block.
    if (m_namePanel->markReason().isEmpty()) {
        m_namePanel->setText(QString());
    }
}

void QtIndicatorRow::ShowBlockCheck(const TBlockCheck& check) {
    // A mark is set only while a name is shown; with no name the panel shows the state, which the
    // mark does not concern.
    if (IsBlockError(check.Result) && !m_namePanel->text().isEmpty()) {
        m_namePanel->setMark(QString::fromStdString(BlockResultText(check)));
    }
}

void QtIndicatorRow::SetProgressPosition(int position) {
    m_progressBar->setValue(position);
}

void QtIndicatorRow::SetSendLight(bool on) {
    m_sendLight->setOn(on);
}

void QtIndicatorRow::SetReceiveLight(bool on) {
    m_receiveLight->setOn(on);
}

const QFrame& QtIndicatorRow::rowPanel() const {
    return *m_rowPanel;
}
const IndicatorNamePanel& QtIndicatorRow::namePanel() const {
    return *m_namePanel;
}
const IndicatorBar& QtIndicatorRow::progressBar() const {
    return *m_progressBar;
}
const QWidget& QtIndicatorRow::lightPanel() const {
    return *m_lightPanel;
}
const IndicatorLight& QtIndicatorRow::sendLight() const {
    return *m_sendLight;
}
const IndicatorLight& QtIndicatorRow::receiveLight() const {
    return *m_receiveLight;
}

}  // namespace varnel
