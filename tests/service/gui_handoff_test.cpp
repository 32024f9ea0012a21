// The hand-off between worker threads and the GUI thread.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service/gui_handoff.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

TEST(GuiHandoff, OperationsFromOneWorkerRunInOrderPostedOrCalled) {
    TGuiHandoff handoff;
    std::vector<int> order;  // touched only on this (the GUI) thread
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0)
                handoff.Call([&order, i] { order.push_back(i); });
            else
                handoff.Post([&order, i] { order.push_back(i); });
        }
        done = true;
        handoff.Nudge();
    });
    handoff.WaitServing([&] { return done.load(); });
    worker.join();
    handoff.Drain();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// A GUI thread that does not keep up holds a worker back at the limit
// instead of letting posted operations pile up; nothing is lost or reordered.
TEST(GuiHandoff, PostsPastTheLimitWaitForTheGuiThread) {
    TGuiHandoff handoff;
    constexpr int kTotal = static_cast<int>(TGuiHandoff::kPostedLimit) + 20;
    std::vector<int> order;  // touched only on this (the GUI) thread
    std::atomic<int> returned{0};
    std::thread worker([&] {
        for (int i = 0; i < kTotal; ++i) {
            handoff.Post([&order, i] { order.push_back(i); });
            ++returned;
        }
        handoff.Nudge();
    });
    // The worker is held once an operation of its own waits for this thread;
    // nothing here runs any, so it cannot have gone on since.
    for (int wait = 0; wait < 1000 && handoff.Waiting() == 0; ++wait) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(handoff.Waiting(), 1u) << "the worker was never held";
    EXPECT_EQ(handoff.Queued(), TGuiHandoff::kPostedLimit + 1) << "the worker went past the limit";
    EXPECT_EQ(returned.load(), static_cast<int>(TGuiHandoff::kPostedLimit));
    handoff.WaitServing([&] { return returned.load() == kTotal; });
    worker.join();
    handoff.Drain();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kTotal));
    for (int i = 0; i < kTotal; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(GuiHandoff, CallOnTheGuiThreadRunsAtOnce) {
    TGuiHandoff handoff;
    bool ran = false;
    handoff.Call([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(handoff.Drain(), 0u);
}

TEST(GuiHandoff, ErrorOfACallReachesTheCaller) {
    TGuiHandoff handoff;
    std::atomic<bool> done{false};
    std::string message;
    std::thread worker([&] {
        try {
            handoff.Call([] { throw std::runtime_error("row failed"); });
        } catch (const std::exception& error) {
            message = error.what();
        }
        done = true;
        handoff.Nudge();
    });
    handoff.WaitServing([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(message, "row failed");
}

// The GUI thread waits for workers that themselves wait for the GUI thread:
// it must keep serving them, or nobody finishes.
TEST(GuiHandoff, WaitServingForWorkersThatCallDoesNotDeadlock) {
    TGuiHandoff handoff;
    std::atomic<int> finished{0};
    int served = 0;
    std::vector<std::thread> workers;
    workers.reserve(8);
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) handoff.Call([&] { ++served; });
            ++finished;
            handoff.Nudge();
        });
    handoff.WaitServing([&] { return finished == 8; }, 1h);  // only wake-ups may end it
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(served, 800);
}

TEST(GuiHandoff, WakeupIsInvokedForEveryQueuedOperation) {
    TGuiHandoff handoff;
    std::atomic<int> wakes{0};
    handoff.SetWakeup([&] { ++wakes; });
    std::thread worker([&] { handoff.Post([] {}); });
    worker.join();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(handoff.Drain(), 1u);
}

}  // namespace
}  // namespace varnel
