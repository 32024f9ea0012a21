#include "indicators/activity_log.h"

#include <algorithm>

#include "indicators/display_name.h"
#include "service/activity_text.h"

namespace varnel {

namespace {

// Names come from the poster: control characters never reach the log.
QString Printable(const std::string& bytes) {
    QString text = DisplayNameText(bytes);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    }
    return text;
}

// "m89.bin (1/2): CRC mismatch: expected 96f2353, got 57c29dbc"
QString BlockCheckLine(const TBlockCheck& check) {
    return Printable(BlockLabel(check)) + QStringLiteral(": ") +
           QString::fromStdString(BlockResultText(check));
}

QString EventText(const TConnectionEvent& event) {
    switch (event.Kind()) {
        case TConnectionEventKind::Opened:
            return QStringLiteral("opened");
        case TConnectionEventKind::Closed: {
            const std::string& reason = event.Get<TClosedEvent>().Reason;
            return reason.empty() ? QStringLiteral("closed") : QStringLiteral("closed: ") + Printable(reason);
        }
        case TConnectionEventKind::Article:
            return Printable(ArticleText(event.Get<TArticleEvent>().Report));
        case TConnectionEventKind::Note:
            return Printable(event.Get<TNoteEvent>().Text);
        default:
            break;
    }
    return BlockCheckLine(event.Get<TBlockCheckedEvent>().Check);
}

// A damaged part's line alone, as the status line shows it: the part and
// why first, then the article, and none of the size and time the log
// gives, so that it reads whole in the window's three lines; a message-id
// too long for them is what gets cut.
QString DamagedArticleStatus(const QString& connection, const TArticleReport& report) {
    QString command = Printable(report.Command);
    if (!report.Article.empty()) command += QLatin1Char(' ') + Printable(report.Article);
    return connection + QStringLiteral(": ") + BlockCheckLine(report.Check) + QStringLiteral(" (") + command +
           QLatin1Char(')');
}

QString Megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

}  // namespace

ActivityLog::ActivityLog(QObject* parent) : QObject(parent) {}

void ActivityLog::ConnectionEvent(const TConnectionEvent& event) {
    if (event.Kind() == TConnectionEventKind::Bytes) {
        const TBytesEvent& bytes = event.Get<TBytesEvent>();
        addBytes(bytes.FromServer, bytes.ToNewsreader);
        return;
    }
    // A connect failure's reason comes with the close; names, progress and
    // the like are the rows'.
    if (!HasLogLine(event)) return;
    Entry entry;
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(event.Time.time_since_epoch());
    // In UTC: a local time asks the C library for the time zone, which reads
    // its file again for every entry of a fast download.
    entry.time = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count(), Qt::UTC);
    entry.connection = event.Connection;
    entry.event = EventText(event);
    const QString connection = QStringLiteral("Connection %1").arg(event.Connection);
    const bool opensOrCloses =
        event.Kind() == TConnectionEventKind::Opened || event.Kind() == TConnectionEventKind::Closed;
    entry.line = opensOrCloses ? connection + QLatin1Char(' ') + entry.event
                               : connection + QStringLiteral(": ") + entry.event;
    const bool block = event.Kind() == TConnectionEventKind::BlockChecked;
    const bool article = event.Kind() == TConnectionEventKind::Article;
    const TBlockCheck* check = block ? &event.Get<TBlockCheckedEvent>().Check
                               : article && event.Get<TArticleEvent>().Report.Decoded
                                   ? &event.Get<TArticleEvent>().Report.Check
                                   : nullptr;
    entry.failure =
        (event.Kind() == TConnectionEventKind::Closed && !event.Get<TClosedEvent>().Reason.empty()) ||
        (check != nullptr && IsBlockError(check->Result));
    entry.statusText = article && entry.failure
                           ? DamagedArticleStatus(connection, event.Get<TArticleEvent>().Report)
                           : entry.line;
    if (article) ++m_counters.articlesFetched;
    // A filled STAT has no article reply: its note says where it came from.
    const bool filled =
        article ? !event.Get<TArticleEvent>().Report.FilledFrom.empty()
                : event.Kind() == TConnectionEventKind::Note && !event.Get<TNoteEvent>().FilledFrom.empty();
    if (filled) ++m_counters.articlesFilled;
    if (check != nullptr) {
        // A bad keyword value is news about a line, not a judged part.
        if (IsBlockError(check->Result) && check->Result != TBlockResult::BadValue)
            ++m_counters.partsWithErrors;
        if (check->ClosesFile) ++m_counters.filesDecoded;
    }
    add(entry);
    if (!opensOrCloses) emit countersChanged();
}

void ActivityLog::addNote(const QString& text, bool failure) {
    Entry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.event = text;
    entry.line = text;
    entry.statusText = text;
    entry.failure = failure;
    add(entry);
}

void ActivityLog::add(const Entry& entry) {
    m_entries.push_back(entry);
    const bool kept = entry.kept();
    if (kept) ++m_keptCount;
    const std::size_t count = kept ? m_keptCount : m_entries.size() - m_keptCount;
    if (count > (kept ? kKeptLimit : kRoutineLimit)) {
        // The oldest of its kind lies within the other kind's bound of the front.
        const auto oldest = std::find_if(m_entries.begin(), m_entries.end(),
                                         [kept](const Entry& candidate) { return candidate.kept() == kept; });
        m_entries.erase(oldest);
        if (kept) --m_keptCount;
        emit entryDropped(kept);
    }
    emit entryAdded(entry);
}

QString ActivityLog::text() const {
    QString text;
    for (const Entry& entry : m_entries) text += entryLine(entry) + QLatin1Char('\n');
    return text;
}

void ActivityLog::addBytes(std::int64_t fromServer, std::int64_t toNewsreader) {
    m_counters.bytesFromServer += fromServer;
    m_counters.bytesToNewsreaders += toNewsreader;
    emit countersChanged();
}

void ActivityLog::resetCounters() {
    m_counters = Counters{};
    emit countersChanged();
}

QString ActivityLog::countersText(const Counters& counters) {
    QString text = QStringLiteral(
                       "Files decoded: %1   Parts with errors: %2   From server: %3   To newsreaders: %4   "
                       "Articles fetched: %5")
                       .arg(counters.filesDecoded)
                       .arg(counters.partsWithErrors)
                       .arg(Megabytes(counters.bytesFromServer), Megabytes(counters.bytesToNewsreaders))
                       .arg(counters.articlesFetched);
    // Only where fill servers have answered: most users have none.
    if (counters.articlesFilled > 0)
        text += QStringLiteral("   From fill servers: %1").arg(counters.articlesFilled);
    return text;
}

QString ActivityLog::entryLine(const Entry& entry) {
    // After the time, the event with its connection: "Connection 6 closed".
    return entry.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + entry.line;
}

}  // namespace varnel
