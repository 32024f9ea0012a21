#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>

namespace varnel {

class TGuiHandoff;

// Lets worker threads wake the GUI thread to run what they handed over: the
// wake-up posts a queued call that drains the hand-off on the thread this
// object lives on. Never a blocking queued call: the GUI thread may itself
// be waiting for the worker. Owned by the window, next to the hand-off; it
// clears the wake-up when it goes.
//
// The GUI thread drains at most once every kDrainInterval: ten fast
// connections then cost it a few deliveries per interval, in which the
// channels have let each latest-value event (progress, lights, bytes)
// replace the one before, instead of one wake-up per event. One posted call
// at a time, however many workers wake it meanwhile.
class HandoffWakeup final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDrainInterval{25};

    explicit HandoffWakeup(TGuiHandoff& handoff, QObject* parent = nullptr);
    ~HandoffWakeup() override;

private:
    void drainSoon();
    void drain();

    TGuiHandoff& m_handoff;
    std::atomic<bool> m_posted{false};  // a call to drainSoon waits, or the timer runs
    QTimer m_timer;
    QElapsedTimer m_sinceDrain;
};

}  // namespace varnel
