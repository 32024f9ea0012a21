#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>

#include "relay/activity.h"

namespace varnel {

// What the relays reported, for the activity log window, the status line and
// the tray tip: the last kEntryLimit events, and counters since Start. Lives
// on the GUI thread; the relays reach it through the hand-off.
class ActivityLog final : public QObject, public TActivitySink {
    Q_OBJECT
public:
    static constexpr std::size_t kEntryLimit = 1000;

    struct Entry {
        QDateTime time;
        int connection = 0;    // 0: the program's own (Start, Stop, a refusal, a trust decision)
        QString event;         // "opened", "closed: ...", "name (3/12): CRC ok"
        QString statusText;    // the same with its connection, for one line alone
        bool failure = false;  // a connection that failed, a damaged part, a refusal
    };

    struct Counters {
        std::int64_t filesDecoded = 0;
        std::int64_t partsWithErrors = 0;
        std::int64_t bytesFromServer = 0;
        std::int64_t bytesToNewsreaders = 0;
        std::int64_t articlesFetched = 0;
    };

    explicit ActivityLog(QObject* parent = nullptr);

    void ActivityEvent(const TActivityEvent& event) override;
    void ActivityBytes(std::int64_t fromServer, std::int64_t toNewsreader) override;

    const std::deque<Entry>& entries() const { return m_entries; }
    const Counters& counters() const { return m_counters; }
    // Start: the counters begin again; the entries stay.
    void resetCounters();
    // What the window itself did or decided, logged beside the connections.
    void addNote(const QString& text, bool failure = false);
    // The whole log as text, one entry a line (File > Save Log).
    QString text() const;

    // "Files decoded: 2   Parts with errors: 1   From server: 1.5 MB   To newsreaders: 2.0 MB
    // Articles fetched: 3" (one line)
    static QString countersText(const Counters& counters);
    // One entry as a line of the log: time, connection, event.
    static QString entryLine(const Entry& entry);

signals:
    void entryAdded(const varnel::ActivityLog::Entry& entry);
    void countersChanged();

private:
    void add(const Entry& entry);

    std::deque<Entry> m_entries;
    Counters m_counters;
};

}  // namespace varnel
