#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <map>

namespace varnel {

// Desktop notifications at most once a minute for each kind of trouble
// ("connection", "part", "refusal", "limit"): a download full of damaged
// parts says so once, not once a part.
class NotificationLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kInterval{1};

    // True when a notification of `kind` may go now; it then counts as sent.
    bool allow(const QString& kind);
    // Tests move time on by hand.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    std::map<QString, std::chrono::steady_clock::time_point> m_lastSent;
    Clock m_clock = &std::chrono::steady_clock::now;
};

}  // namespace varnel
