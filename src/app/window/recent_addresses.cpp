/*
 * Moves a case-insensitive match to index 0 and keeps its stored spelling as the field text.
 * Otherwise it prepends the typed text and drops the last entry when over kMaxRecentAddresses.
 */
#include "app/window/recent_addresses.h"

namespace varnel {

TRecentAddresses UpdateRecentAddresses(QStringList entries, const QString& typed) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(typed, Qt::CaseInsensitive) == 0) {
            entries.move(i, 0);
            QString stored = entries.front();
            return {std::move(entries), std::move(stored), 0};
        }
    }
    entries.prepend(typed);
    if (entries.size() > kMaxRecentAddresses) {
        entries.removeLast();
    }
    return {std::move(entries), typed, -1};
}

}  // namespace varnel
