#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

// The server address field's list after a Start: the typed text is looked
// up among the entries ignoring case. A match moves to the top and becomes
// the field's text in its stored case; otherwise the text goes on top and
// the list is cut to ten. A list loaded longer than ten is never shortened
// by a match.
struct TRecentAddresses {
    QStringList Entries;
    QString Text;       // the field's text afterwards
    int Selected = -1;  // the entry selected afterwards, -1 for none
};

inline constexpr int kMaxRecentAddresses = 10;

TRecentAddresses UpdateRecentAddresses(QStringList entries, const QString& typed);

}  // namespace varnel
