#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "relay/handoff.h"

namespace varnel {

// Runs operations on the GUI thread for other threads: the deliveries of
// the connections' events and the listener's notices (a TEventChannel
// each, at most one delivery waiting per channel). The thread
// that constructs the object is the GUI thread. The relays see it as their
// THandoff.
//
// Call() from a worker queues the operation and waits until the GUI thread
// has run it; from the GUI thread itself it runs the operation at once. No
// relay calls it. Post() queues without waiting while fewer than
// kPostedLimit operations wait; past that it waits like Call(), so posters
// that are not bounded otherwise cannot make the queue grow. Operations run
// in the order they were queued.
//
// The GUI thread runs queued operations from Drain(): the window calls it
// from the wake-up handler, which the queuing thread invokes after queuing.
// When the GUI thread waits for workers (StopListening, exit) it uses
// WaitServing(), which keeps draining until the condition holds, so a worker
// waiting on the GUI thread never deadlocks with it.
class TGuiHandoff final : public THandoff {
public:
    static constexpr std::size_t kPostedLimit = 1024;

    TGuiHandoff();
    ~TGuiHandoff();  // drops posted operations nobody ran
    TGuiHandoff(const TGuiHandoff&) = delete;
    TGuiHandoff& operator=(const TGuiHandoff&) = delete;

    bool OnGuiThread() const;
    void Call(TOperation op);
    void Post(TOperation op) override;

    // Invoked on the queuing thread after each queued operation; the window
    // posts an event to its loop that calls Drain(). Set before any worker runs.
    void SetWakeup(std::function<void()> wake);

    // GUI thread: runs everything queued so far. Returns how many ran.
    std::size_t Drain() override;
    // Any thread: how many operations wait.
    std::size_t Queued() const;
    // Any thread: how many of them have their queuing thread waiting for
    // them (a Call(), or a Post() past the limit).
    std::size_t Waiting() const;

    // GUI thread: serves hand-offs until done() is true. done() is checked
    // after every wake-up and at least every `poll` interval.
    void WaitServing(const std::function<bool()>& done,
                     std::chrono::milliseconds poll = std::chrono::milliseconds(20));
    void ServeUntil(const std::function<bool()>& done) override { WaitServing(done); }

    // Wakes a WaitServing() so it re-checks its condition at once.
    void Nudge() override;

private:
    struct TItem {
        TOperation FOperation;
        bool FPosted = false;  // owned by the queue, nobody waits for it
        bool FDone = false;
        std::exception_ptr FError;
    };
    void Queue(TItem* item);
    std::thread::id FGuiThread;
    mutable std::mutex FMutex;
    std::condition_variable FQueued;
    std::condition_variable FDone;  // a Call()'s operation has run
    std::deque<TItem*> FQueue;
    std::function<void()> FWake;
    bool FNudged = false;
};

}  // namespace varnel
