#pragma once

#include <QObject>

namespace varnel {

class TGuiHandoff;

// Lets worker threads wake the GUI thread to run what they handed over: the
// wake-up posts a queued call that drains the hand-off on the thread this
// object lives on. Never a blocking queued call: the GUI thread may itself
// be waiting for the worker. Owned by the window, next to the hand-off; it
// clears the wake-up when it goes.
class HandoffWakeup final : public QObject {
    Q_OBJECT
public:
    explicit HandoffWakeup(TGuiHandoff& handoff, QObject* parent = nullptr);
    ~HandoffWakeup() override;

private:
    TGuiHandoff& m_handoff;
};

}  // namespace varnel
