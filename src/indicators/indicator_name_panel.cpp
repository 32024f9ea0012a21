/*
 * Draws a row's name strip by hand, 16 pixels high. The setters only record the name, the mark
 * reason or the state text and ask the pacer for a showing. showChange updates the tooltip and
 * repaints only when look() differs from what was last painted. paintEvent draws the frame, an
 * optional red dot and the text elided in the middle. It keeps the laid-out static text until the
 * text or the width changes.
 */
#include "indicators/indicator_name_panel.h"

#include <QPainter>
#include <algorithm>

namespace varnel {

IndicatorNamePanel::IndicatorNamePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedHeight(16);
    // The width is ignored and both hints give 0, so a long name never widens the row; the text is
    // elided instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void IndicatorNamePanel::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_pacer.request();
}

void IndicatorNamePanel::setMark(const QString& reason) {
    if (reason == m_markReason) {
        return;
    }
    m_markReason = reason;
    m_pacer.request();
}

void IndicatorNamePanel::setStateText(const QString& text, bool moving) {
    if (text == m_stateText && moving == m_stateMoving) {
        return;
    }
    m_stateText = text;
    m_stateMoving = moving;
    // Only a panel without a name asks for a showing here; with a name set, the new state waits
    // for a request from another setter.
    if (m_text.isEmpty()) {
        m_pacer.request();
    }
}

IndicatorNamePanel::Look IndicatorNamePanel::look() const {
    // The text is grey only when there is no name and the state is not moving.
    return Look{shownText(), m_text.isEmpty() && !m_stateMoving, !m_markReason.isEmpty()};
}

void IndicatorNamePanel::showChange() {
    // The tip follows at the same pace: setting one is not free either.
    const QString& tip = m_markReason.isEmpty() ? m_text : m_markReason;
    // The tip shows the mark's reason while there is one, and the name otherwise.
    if (tip != toolTip()) setToolTip(tip);
    if (look() != m_painted) update();
}

QSize IndicatorNamePanel::sizeHint() const {
    return {0, 16};
}

QSize IndicatorNamePanel::minimumSizeHint() const {
    return {0, 16};
}

void IndicatorNamePanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    m_painted = look();
    const QString& text = m_painted.text;
    if (text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // The light panel sits inside the right edge; keep the text clear of it.
    QRect area = contentsRect().adjusted(2, 0, -16, 0);
    if (m_painted.marked) {
        // The dot is at most 8 pixels and centred vertically; for an area 14 high it is 8 pixels,
        // starting 3 below the top.
        const int side = std::min(8, area.height());
        const QRect mark(area.left(), area.top() + (area.height() - side) / 2, side, side);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xD0, 0x10, 0x10));
        painter.drawEllipse(mark);
        area.setLeft(mark.right() + 3);
    }
    // Eliding and preparing the text are done again only for a new text or width; a repaint that
    // changes only the colour reuses them.
    if (text != m_laidOutText || area.width() != m_laidOutWidth) {
        m_laidOutText = text;
        m_laidOutWidth = area.width();
        m_laidOut.setText(painter.fontMetrics().elidedText(text, Qt::ElideMiddle, area.width()));
        m_laidOut.setTextFormat(Qt::PlainText);
        m_laidOut.prepare(QTransform(), font());
    }
    painter.setPen(
        palette().color(m_painted.grey ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    const QSizeF size = m_laidOut.size();
    // The text is centred in the space left after the mark.
    painter.drawStaticText(QPointF(area.left() + (area.width() - size.width()) / 2,
                                   area.top() + (area.height() - size.height()) / 2),
                           m_laidOut);
}

}  // namespace varnel
