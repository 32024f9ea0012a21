/*
 * Lets each notification kind through at most once per kInterval, recording the time only when one
 * passes.
 */
#include "app/window/notification_limiter.h"

namespace varnel {

bool NotificationLimiter::allow(const QString& kind) {
    const auto now = m_clock();
    const auto last = m_lastSent.find(kind);
    if (last != m_lastSent.end() && now - last->second < kInterval) return false;
    m_lastSent[kind] = now;
    return true;
}

}  // namespace varnel
