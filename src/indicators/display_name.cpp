#include "indicators/display_name.h"

#include <QStringDecoder>

#include <string_view>

#include "base/utf8_text.h"
#include "service/activity_text.h"

namespace varnel {

QString DisplayNameText(const TByteString& name) {
    const QByteArrayView bytes(name.data(), static_cast<qsizetype>(name.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // The display name is cut at a byte count, which can split a character;
    // a name with any well-formed multi-byte character is still UTF-8. The
    // cut character goes, other bad bytes show as U+FFFD.
    bool multiByte = false;
    std::string_view rest(name);
    for (TUtf8Step step; !rest.empty(); rest.remove_prefix(step.Length)) {
        step = NextUtf8(rest);
        multiByte = multiByte || (step.Valid && step.Length > 1);
    }
    if (!multiByte) {
        return QString::fromLatin1(bytes);
    }
    text.clear();
    rest = name;
    for (TUtf8Step step; !rest.empty(); rest.remove_prefix(step.Length)) {
        step = NextUtf8(rest);
        if (step.Valid) {
            text.append(QString::fromUtf8(rest.data(), static_cast<qsizetype>(step.Length)));
        } else if (!(step.Truncated && rest.size() > step.Length && rest[step.Length] == '.')) {
            text.append(QChar::ReplacementCharacter);
        }
    }
    return text;
}

TByteString TextBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return TByteString(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString RowNameText(const TByteString& displayName) {
    return DisplayNameText(SpacedPartName(displayName));
}

}  // namespace varnel
