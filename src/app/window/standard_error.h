#pragma once

#include <QString>

class QWidget;

namespace varnel {

// The text of the standard error box: the message, with "." appended when
// its last character sorts after ".".
QString StandardErrorText(const QString& message);

// The standard error box: caption "Varnel", error icon, one OK button.
void ShowStandardErrorBox(QWidget* parent, const QString& message);

}  // namespace varnel
