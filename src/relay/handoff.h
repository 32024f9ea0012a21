#pragma once

#include <cstddef>
#include <functional>

namespace varnel {

// What the relays need of the thread their events go to (the GUI thread):
// somewhere to queue a delivery, and, for the listener, a way to wait for
// its connections to end while that thread goes on serving what they
// queue. The relay service provides it (TGuiHandoff): the queue and the
// thread that serves it are the service's, not the relay's.
class THandoff {
public:
    using TOperation = std::function<void()>;

    // Any thread: op runs on the GUI thread later, in the order queued. May
    // wait while too many wait, so that no poster makes the queue grow.
    virtual void Post(TOperation op) = 0;
    // GUI thread: serves what is queued until done() holds, checking it
    // after every wake-up (Nudge) and at least every few milliseconds.
    virtual void ServeUntil(const std::function<bool()>& done) = 0;
    // Any thread: a ServeUntil looks at its condition again at once.
    virtual void Nudge() = 0;
    // GUI thread: runs everything queued so far; returns how many ran.
    virtual std::size_t Drain() = 0;

protected:
    ~THandoff() = default;
};

}  // namespace varnel
