#include "indicators/display_name.h"

#include <QStringDecoder>

namespace varnel {

QString DisplayNameText(const TByteString& name) {
    const QByteArrayView bytes(name.data(), static_cast<qsizetype>(name.size()));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

TByteString TextBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return TByteString(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace varnel
