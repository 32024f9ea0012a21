/*
 * Shows an ActivityLog in a read-only text view, one text block per entry, and follows the log
 * through its three signals. The constructor replays the entries the log holds and only then
 * connects, so each entry shows once. Each block's user state records which bound its entry is
 * kept under. When the log erases the oldest entry of a kind, drop can then take out the first
 * block of that kind, and the view stays in step with the log line for line. The label above the
 * lines is rewritten from the log's counters on every countersChanged.
 */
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
#include <algorithm>

#include "indicators/activity_log.h"

namespace varnel {

namespace {

const QString kErrorIcon = QStringLiteral("varnel:error-icon");
// Each line's block says which bound it is kept under.
constexpr int kRoutineLine = 1;
// Both kinds differ from a block's default user state of -1, so a block never tagged matches
// neither.
constexpr int kKeptLine = 2;

}  // namespace

ActivityLogWindow::ActivityLogWindow(ActivityLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log) {
    setObjectName(QStringLiteral("activityLogWindow"));
    setWindowTitle(QStringLiteral("Activity Log"));
    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("activityCounters"));
    m_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its one long line never widens the window past a small screen.
    m_counters->setWordWrap(true);
    m_lines = new QTextEdit(this);
    m_lines->setObjectName(QStringLiteral("activityLines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QTextEdit::NoWrap);
    m_lines->setUndoRedoEnabled(false);
    // The icon is as tall as the font's ascent, so it fits in a line without making that line
    // taller.
    const int side = m_lines->fontMetrics().ascent();
    m_lines->document()->addResource(
        QTextDocument::ImageResource, QUrl(kErrorIcon),
        style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side).toImage());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counters);
    layout->addWidget(m_lines);
    resize(640, 360);

    // Replaying before connecting means no entry added later is missed and none held now is shown
    // twice.
    for (const ActivityLog::Entry& entry : log.entries()) append(entry);
    showCounters();
    connect(&log, &ActivityLog::entryDropped, this, &ActivityLogWindow::drop);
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
    // This is the same colour append gives a failure's block format; any other block's format has
    // no foreground set.
    return block.isValid() && block.charFormat().foreground().color() == QColor(Qt::red).darker(130);
}

void ActivityLogWindow::append(const ActivityLog::Entry& entry) {
    QScrollBar* bar = m_lines->verticalScrollBar();
    // Only a view already scrolled to its bottom follows new lines; a reader scrolled up keeps
    // their place.
    const bool following = bar->value() == bar->maximum();
    QTextCursor cursor(m_lines->document());
    cursor.movePosition(QTextCursor::End);
    // The first line reuses the empty document's one block, so block number n always holds the
    // log's nth entry.
    if (!m_lines->document()->isEmpty()) cursor.insertBlock();
    cursor.block().setUserState(entry.kept() ? kKeptLine : kRoutineLine);
    QTextCharFormat format;
    if (entry.failure) {
        // The block's own format says red too, so a test (and a reader of
        // the code) can ask the line what it shows.
        format.setForeground(QColor(Qt::red).darker(130));
        cursor.setBlockCharFormat(format);
        // The name refers to the image the constructor added to the document's resources.
        cursor.insertImage(kErrorIcon);
        cursor.insertText(QStringLiteral(" "), format);
    } else {
        cursor.setBlockCharFormat(format);
    }
    cursor.insertText(ActivityLog::entryLine(entry), format);
    if (following) bar->setValue(bar->maximum());
}

void ActivityLogWindow::drop(bool kept) {
    const int state = kept ? kKeptLine : kRoutineLine;
    QTextDocument& document = *m_lines->document();
    QTextBlock block = document.begin();
    while (block.isValid() && block.userState() != state) block = block.next();
    if (!block.isValid()) return;
    // Taking out a line break joins two blocks into one, which keeps only
    // one block's look and kind: the line that stays gets its own back.
    const QTextBlock stays = block.next().isValid() ? block.next() : block.previous();
    // This is the only block left; clearing leaves the empty document that append fills without
    // opening a new block.
    if (!stays.isValid()) {
        document.clear();
        return;
    }
    const QTextCharFormat look = stays.charFormat();
    const int kind = stays.userState();
    QTextCursor cursor(&document);
    if (stays == block.next()) {
        // For lines A then B, the selection runs from A's start to B's start and removes A's text
        // and its break, leaving B's text in the merged block.
        cursor.setPosition(block.position());
        cursor.setPosition(stays.position(), QTextCursor::KeepAnchor);
    } else {
        // For the last line, the selection runs from the break before it (position minus 1) to the
        // end of its text (position plus length minus 1), so the previous line loses only its
        // break.
        cursor.setPosition(block.position() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(look);
    cursor.block().setUserState(kind);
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
    // Called at construction and on every countersChanged, so the label always shows the log's
    // current counters.
    m_counters->setText(ActivityLog::countersText(m_log.counters()));
}

}  // namespace varnel
