#pragma once

// How the online services (and the main window) talk to the user in message
// boxes. The window hands the services a TQtMessagePresenter; tests hand them
// a recorder, so no box ever blocks a test run.

#include <QString>

class QWidget;

namespace varnel {

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;

    // A plain box: the application's title as caption, no icon, one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // An error box: the application's title as caption, the error icon, one OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// Modal QMessageBox boxes captioned with the product name.
class TQtMessagePresenter final : public TMessagePresenter {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
};

// The process's one TQtMessagePresenter.
TMessagePresenter& QtMessagePresenter();

// The standard error box's text: the message, with "." appended when its last
// character sorts after ".".
QString StandardErrorText(const QString& message);

// The standard error box for an error that reached the GUI thread's event
// handling.
void ShowStandardError(TMessagePresenter& presenter, QWidget* parent, const QString& message);
void ShowStandardError(QWidget* parent, const QString& message);

// "Unable to complete request:", CR LF, and the failure's message: what the
// HTTP services show when a request fails.
QString RequestFailureText(const QString& message);

}  // namespace varnel
