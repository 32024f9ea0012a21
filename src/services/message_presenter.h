#pragma once

// How the online services (and the main window) talk to the user in message
// boxes. The window hands the services a MessageBoxPresenter; tests hand them
// a recorder, so no box ever blocks a test run.

#include <QString>

class QWidget;

namespace varnel {

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;

    // A plain box: the application's title as caption, no icon, one OK button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // An error box: the application's title as caption, the error icon, one OK button.
    virtual void showError(QWidget* parent, const QString& text) = 0;
};

// Modal QMessageBox boxes captioned with the product name.
class MessageBoxPresenter final : public MessagePresenter {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
};

// The process's one MessageBoxPresenter.
MessagePresenter& QtMessagePresenter();

// The standard error box's text: the message, with "." appended when its last
// character sorts after ".".
QString StandardErrorText(const QString& message);

// The standard error box for an error that reached the GUI thread's event
// handling.
void ShowStandardError(MessagePresenter& presenter, QWidget* parent, const QString& message);
void ShowStandardError(QWidget* parent, const QString& message);

// "Unable to complete request:", CR LF, and the failure's message: what the
// HTTP services show when a request fails.
QString RequestFailureText(const QString& message);

}  // namespace varnel
