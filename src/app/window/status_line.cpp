#include "app/window/status_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTextDocument>

namespace varnel {

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_line(new QLabel(this)) {
    setObjectName(QStringLiteral("statusBox"));
    m_icon->setObjectName(QStringLiteral("statusIcon"));
    m_line->setObjectName(QStringLiteral("statusLine"));
    const int side = fontMetrics().height();
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    m_icon->setVisible(false);
    m_line->setTextFormat(Qt::PlainText);
    // Ignored: the text never widens the window; it is elided to fit instead.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    layout->addWidget(m_line, 1);
    setCursor(Qt::PointingHandCursor);
    setVisible(false);
}

void StatusLine::showRoutine(const QString& text) {
    if (!m_failure) show(text, false);
}

void StatusLine::showFailure(const QString& text) {
    show(text, true);
}

void StatusLine::clear() {
    show(QString(), false);
}

void StatusLine::show(const QString& text, bool failure) {
    m_text = text;
    m_failure = failure && !text.isEmpty();
    m_icon->setVisible(m_failure);
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText,
                     m_failure ? QColor(0xB0, 0x00, 0x20) : this->palette().color(QPalette::WindowText));
    m_line->setPalette(palette);
    setCursor(m_failure ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setVisible(!text.isEmpty());
    fit();
}

void StatusLine::fit() {
    const int room = m_line->contentsRect().width();
    const QString shown = room > 0 ? m_line->fontMetrics().elidedText(m_text, Qt::ElideMiddle, room) : m_text;
    m_line->setText(shown);
    // As rich text that says exactly the plain text: names in it come from
    // articles and servers.
    QString tip = shown == m_text ? QString() : Qt::convertFromPlainText(m_text, Qt::WhiteSpaceNormal);
    if (m_failure) {
        tip = (tip.isEmpty() ? QString() : tip) + QStringLiteral("<p><i>Click to dismiss.</i></p>");
    }
    m_line->setToolTip(tip);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void StatusLine::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_failure) {
        clear();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace varnel
