#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>

#include "relay/connection_event.h"

namespace varnel {

// What the relays reported, for the activity log window, the status line and
// the tray tip, and counters since Start. What matters later (the program's
// own lines: Start, Stop, refusals, trust decisions; and every failure) is
// kept apart from the routine lines (opened, closed, articles, good parts):
// each has a bound of its own, so no number of article lines pushes an error
// out. Lives
// on the GUI thread and subscribes to the connections' events; what only
// the rows show (names, progress, lights, state) it passes by.
class ActivityLog final : public QObject, public TConnectionEventSink {
    Q_OBJECT
public:
    // The routine lines kept, and apart from them the lines that matter.
    static constexpr std::size_t kRoutineLimit = 1000;
    static constexpr std::size_t kKeptLimit = 1000;

    struct Entry {
        QDateTime time;        // UTC; lines show it in local time
        int connection = 0;    // 0: the program's own (Start, Stop, a refusal, a trust decision)
        QString event;         // "opened", "closed: ...", "name (3/12): CRC ok"
        QString line;          // the same with its connection: the log's line after the time
        QString statusText;    // the line as the status line shows it: a damaged part's shorter
        bool failure = false;  // a connection that failed, a damaged part, a refusal
        // Under kKeptLimit rather than kRoutineLimit.
        bool kept() const { return connection == 0 || failure; }
    };

    struct Counters {
        std::int64_t filesDecoded = 0;
        std::int64_t partsWithErrors = 0;
        std::int64_t bytesFromServer = 0;
        std::int64_t bytesToNewsreaders = 0;
        std::int64_t articlesFetched = 0;
        std::int64_t articlesFilled = 0;  // a fill server answered in the news server's place
    };

    explicit ActivityLog(QObject* parent = nullptr);

    void ConnectionEvent(const TConnectionEvent& event) override;

    // Both kinds, in the order they came.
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
    // One entry as a line of the log: the time, then its status text.
    static QString entryLine(const Entry& entry);

signals:
    void entryAdded(const varnel::ActivityLog::Entry& entry);
    // The oldest entry of its kind has gone past its bound.
    void entryDropped(bool kept);
    void countersChanged();

private:
    void add(const Entry& entry);
    void addBytes(std::int64_t fromServer, std::int64_t toNewsreader);

    std::deque<Entry> m_entries;
    std::size_t m_keptCount = 0;
    Counters m_counters;
};

}  // namespace varnel
