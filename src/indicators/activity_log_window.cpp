#include "indicators/activity_log_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "indicators/activity_log.h"

namespace varnel {

ActivityLogWindow::ActivityLogWindow(ActivityLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log) {
    setObjectName(QStringLiteral("activityLogWindow"));
    setWindowTitle(QStringLiteral("Activity Log"));
    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("activityCounters"));
    m_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("activityLines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setMaximumBlockCount(static_cast<int>(ActivityLog::kEntryLimit));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counters);
    layout->addWidget(m_lines);
    resize(640, 360);

    for (const ActivityLog::Entry& entry : log.entries()) append(ActivityLog::entryLine(entry));
    showCounters();
    connect(&log, &ActivityLog::entryAdded, this,
            [this](const ActivityLog::Entry& entry) { append(ActivityLog::entryLine(entry)); });
    connect(&log, &ActivityLog::countersChanged, this, &ActivityLogWindow::showCounters);
}

QString ActivityLogWindow::countersText() const {
    return m_counters->text();
}

QString ActivityLogWindow::logText() const {
    return m_lines->toPlainText();
}

void ActivityLogWindow::append(const QString& line) {
    m_lines->appendPlainText(line);
}

void ActivityLogWindow::showCounters() {
    m_counters->setText(ActivityLog::countersText(m_log.counters()));
}

}  // namespace varnel
