#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace varnel {

class ActivityLog;

// File > Activity Log: the counters since Start above the log's lines (time,
// connection, event), which can be selected and copied. Follows the log while
// it lives; holds no more lines than the log keeps.
class ActivityLogWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLogWindow(ActivityLog& log, QWidget* parent = nullptr);

    QString countersText() const;
    QString logText() const;

private:
    void append(const QString& line);
    void showCounters();

    ActivityLog& m_log;
    QLabel* m_counters = nullptr;
    QPlainTextEdit* m_lines = nullptr;
};

}  // namespace varnel
