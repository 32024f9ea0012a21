#include "app/window/status_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace varnel {

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent),
      m_icon(new QLabel(this)),
      m_line(new QLabel(this)),
      m_fitPacer(*m_line, [this] { fit(); }) {
    setObjectName(QStringLiteral("statusBox"));
    m_icon->setObjectName(QStringLiteral("statusIcon"));
    m_line->setObjectName(QStringLiteral("statusLine"));
    const int side = fontMetrics().height();
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    m_icon->setVisible(false);
    m_line->setTextFormat(Qt::PlainText);
    // Ignored: the text never widens the window; it wraps to fit instead.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    const bool wasFailure = m_failure;
    m_failure = failure && !text.isEmpty();
    if (m_failure != wasFailure || text.isEmpty()) {
        m_icon->setVisible(m_failure);
        QPalette palette = m_line->palette();
        palette.setColor(QPalette::WindowText,
                         m_failure ? QColor(0xB0, 0x00, 0x20) : this->palette().color(QPalette::WindowText));
        m_line->setPalette(palette);
        setCursor(m_failure ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (text.isEmpty()) {
        // The next text starts from one line again.
        m_reservedLines = 1;
        m_line->setMinimumHeight(0);
        m_fitted = {};
    }
    const bool wasVisible = isVisibleTo(parentWidget());
    setVisible(!text.isEmpty());
    // Laying out the text is the costly part: at most ten times a second.
    m_fitPacer.request();
    if (wasVisible != isVisibleTo(parentWidget())) emit shapeChanged();
}

void StatusLine::fit() {
    // Hidden (the window in the tray): laid out when it shows.
    m_fitPending = !m_line->isVisible();
    if (m_fitPending) return;
    const int room = m_line->contentsRect().width();
    // The same text in the same room: the last layout stands.
    const Fitted fitted{m_text, room, m_failure};
    if (fitted == m_fitted) return;
    m_fitted = fitted;
    const QStringList lines =
        room > 0 ? WrappedLines(m_text, m_line->font(), room, kStatusLines) : QStringList{m_text};
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != m_line->text()) m_line->setText(shown);
    // The line keeps the most lines it has needed since it was last empty:
    // one text after another never makes the window jump.
    const int height = std::max(static_cast<int>(lines.size()), m_reservedLines);
    if (height > m_reservedLines) {
        m_reservedLines = height;
        m_line->setMinimumHeight(m_reservedLines * m_line->fontMetrics().lineSpacing());
    }
    if (height != m_shownLines) {
        m_shownLines = height;
        emit shapeChanged();
    }
    // As rich text that says exactly the plain text: names in it come from
    // articles and servers.
    const auto letters = [](QString text) {
        text.removeIf([](QChar c) { return c.isSpace(); });
        return text;
    };
    const bool whole = letters(shown) == letters(m_text);
    QString tip = whole ? QString() : Qt::convertFromPlainText(m_text, Qt::WhiteSpaceNormal);
    if (m_failure) {
        tip += QStringLiteral("<p><i>Click to dismiss.</i></p>");
    }
    m_line->setToolTip(tip);
}

QStringList WrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Between words where it can; inside a long name or address where it must.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, cut in the middle: how it ends
            // (the reason) stays.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideMiddle, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void StatusLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fitPending) fit();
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
