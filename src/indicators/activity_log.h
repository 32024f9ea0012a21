#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>

#include "relay/connection_event.h"

namespace varnel {

// What the relays reported, for the activity log window, the status line and
// the tray tip: the last kEntryLimit events, and counters since Start. Lives
// on the GUI thread and subscribes to the connections' events; what only
// the rows show (names, progress, lights, state) it passes by.
class ActivityLog final : public QObject, public TConnectionEventSink {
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

    void ConnectionEvent(const TConnectionEvent& event) override;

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
    void addBytes(std::int64_t fromServer, std::int64_t toNewsreader);

    std::deque<Entry> m_entries;
    Counters m_counters;
};

}  // namespace varnel
