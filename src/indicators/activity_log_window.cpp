#include "indicators/activity_log_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "indicators/activity_log.h"

namespace varnel {

namespace {

const QString kErrorIcon = QStringLiteral("varnel:error-icon");

}  // namespace

ActivityLogWindow::ActivityLogWindow(ActivityLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log) {
    setObjectName(QStringLiteral("activityLogWindow"));
    setWindowTitle(QStringLiteral("Activity Log"));
    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("activityCounters"));
    m_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lines = new QTextEdit(this);
    m_lines->setObjectName(QStringLiteral("activityLines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QTextEdit::NoWrap);
    m_lines->setUndoRedoEnabled(false);
    m_lines->document()->setMaximumBlockCount(static_cast<int>(ActivityLog::kEntryLimit));
    const int side = m_lines->fontMetrics().ascent();
    m_lines->document()->addResource(
        QTextDocument::ImageResource, QUrl(kErrorIcon),
        style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side).toImage());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counters);
    layout->addWidget(m_lines);
    resize(640, 360);

    for (const ActivityLog::Entry& entry : log.entries()) append(entry);
    showCounters();
    connect(&log, &ActivityLog::entryAdded, this, &ActivityLogWindow::append);
    connect(&log, &ActivityLog::countersChanged, this, &ActivityLogWindow::showCounters);
}

QString ActivityLogWindow::countersText() const {
    return m_counters->text();
}

QString ActivityLogWindow::logText() const {
    return m_lines->toPlainText();
}

bool ActivityLogWindow::lineShownAsFailure(int line) const {
    const QTextBlock block = m_lines->document()->findBlockByNumber(line);
    return block.isValid() && block.charFormat().foreground().color() == QColor(Qt::red).darker(130);
}

void ActivityLogWindow::append(const ActivityLog::Entry& entry) {
    QScrollBar* bar = m_lines->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCursor cursor(m_lines->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_lines->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    if (entry.failure) {
        // The block's own format says red too, so a test (and a reader of
        // the code) can ask the line what it shows.
        format.setForeground(QColor(Qt::red).darker(130));
        cursor.setBlockCharFormat(format);
        cursor.insertImage(kErrorIcon);
        cursor.insertText(QStringLiteral(" "), format);
    } else {
        cursor.setBlockCharFormat(format);
    }
    cursor.insertText(ActivityLog::entryLine(entry), format);
    if (following) bar->setValue(bar->maximum());
}

// As any other window of the desktop's: Esc and Ctrl+W close it.
void ActivityLogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActivityLogWindow::showCounters() {
    m_counters->setText(ActivityLog::countersText(m_log.counters()));
}

}  // namespace varnel
