/*
 * Shows errors in a modal critical box titled Varnel. A full stop is added when the last character
 * sorts after '.': "Failed" gets one, "Stop!" does not.
 */
#include "standard_error.h"

#include <QMessageBox>

namespace varnel {

QString StandardErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void ShowStandardErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnel"), StandardErrorText(message),
                    QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace varnel
