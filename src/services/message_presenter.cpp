#include "services/message_presenter.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <varnel/version_record.h>

namespace varnel {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // The texts carry CR LF line ends; a lone LF is what the label breaks on.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, QString::fromUtf8(kVersionRecord.ProductName), shown, QMessageBox::Ok, parent);
    // The network decides parts of these texts (status lines), so never rich text.
    box.setTextFormat(Qt::PlainText);
    // A short text makes a box so narrow that window managers cut its
    // caption down to "...": keep room for the caption and the title bar's
    // buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace

void MessageBoxPresenter::showMessage(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::NoIcon, text);
}

void MessageBoxPresenter::showError(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, text);
}

MessagePresenter& QtMessagePresenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

QString StandardErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void ShowStandardError(MessagePresenter& presenter, QWidget* parent, const QString& message) {
    presenter.showError(parent, StandardErrorText(message));
}

void ShowStandardError(QWidget* parent, const QString& message) {
    ShowStandardError(QtMessagePresenter(), parent, message);
}

QString RequestFailureText(const QString& message) {
    return QStringLiteral("Unable to complete request:\r\n") + message;
}

}  // namespace varnel
