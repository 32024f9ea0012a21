#pragma once

// Records the message boxes the services would show, in order, so tests see
// what the user would have seen without a box ever blocking.

#include <QStringList>

#include "services/message_presenter.h"

namespace varnel::test {

class RecordingPresenter final : public MessagePresenter {
public:
    void showMessage(QWidget*, const QString& text) override { Shown << "message: " + text; }
    void showError(QWidget*, const QString& text) override { Shown << "error: " + text; }

    QStringList Shown;
};

}  // namespace varnel::test
