#pragma once

#include <QWidget>

#include "indicators/activity_log.h"

class QLabel;
class QTextEdit;

namespace varnel {

// File > Activity Log: the counters since Start above the log's lines (time,
// connection, event), which can be selected and copied; failures in red
// behind an error icon. Follows the log while it lives, line for line: what
// the log drops, it drops. Esc and Ctrl+W close it.
class ActivityLogWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLogWindow(ActivityLog& log, QWidget* parent = nullptr);

    QString countersText() const;
    QString logText() const;
    // Line `line` (from 0) is shown in red, behind the error icon.
    bool lineShownAsFailure(int line) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void append(const ActivityLog::Entry& entry);
    void drop(bool kept);
    void showCounters();

    ActivityLog& m_log;
    QLabel* m_counters = nullptr;
    QTextEdit* m_lines = nullptr;
};

}  // namespace varnel
