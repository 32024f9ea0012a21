/*
 * Wakes from worker threads become at most one queued call at a time, and the hand-off is drained
 * on this object's thread no more than once per kDrainInterval.
 */
#include "app/window/handoff_wakeup.h"

#include <QMetaObject>

#include "service/gui_handoff.h"

namespace varnel {

HandoffWakeup::HandoffWakeup(TGuiHandoff& handoff, QObject* parent) : QObject(parent), m_handoff(handoff) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HandoffWakeup::drain);
    m_handoff.SetWakeup([this] {
        // Only the wake-up that finds the flag clear posts; the rest ride on the call already
        // waiting.
        if (!m_posted.exchange(true)) {
            QMetaObject::invokeMethod(this, &HandoffWakeup::drainSoon, Qt::QueuedConnection);
        }
    });
}

HandoffWakeup::~HandoffWakeup() {
    m_handoff.SetWakeup({});
}

void HandoffWakeup::drainSoon() {
    // No drain yet counts as a full interval, so the first drains at once; 10 ms after a drain the
    // timer waits the remaining 15 ms.
    const auto since =
        std::chrono::milliseconds(m_sinceDrain.isValid() ? m_sinceDrain.elapsed() : kDrainInterval.count());
    if (since >= kDrainInterval) {
        drain();
        return;
    }
    m_timer.start(kDrainInterval - since);
}

void HandoffWakeup::drain() {
    // Cleared first: whatever is queued from here on wakes it again.
    m_posted = false;
    m_sinceDrain.start();
    m_handoff.Drain();
}

}  // namespace varnel
