#include "service/gui_handoff.h"

#include <algorithm>

namespace varnel {

TGuiHandoff::TGuiHandoff() : FGuiThread(std::this_thread::get_id()) {}

TGuiHandoff::~TGuiHandoff() {
    for (TItem* item : FQueue) {
        // Only posted items can still be queued: a Call() waits for its own.
        if (item->FPosted) delete item;
    }
}

bool TGuiHandoff::OnGuiThread() const {
    return std::this_thread::get_id() == FGuiThread;
}

void TGuiHandoff::SetWakeup(std::function<void()> wake) {
    std::lock_guard lock(FMutex);
    FWake = std::move(wake);
}

void TGuiHandoff::Queue(TItem* item) {
    std::function<void()> wake;
    {
        std::lock_guard lock(FMutex);
        FQueue.push_back(item);
        wake = FWake;
        FQueued.notify_all();
    }
    if (wake) wake();
}

void TGuiHandoff::Call(TOperation op) {
    if (OnGuiThread()) {
        op();
        return;
    }
    TItem item;
    item.FOperation = std::move(op);
    Queue(&item);
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return item.FDone; });
    if (item.FError) std::rethrow_exception(item.FError);
}

void TGuiHandoff::Post(TOperation op) {
    if (OnGuiThread()) {
        op();
        return;
    }
    bool full = false;
    {
        std::lock_guard lock(FMutex);
        full = FQueue.size() >= kPostedLimit;
    }
    if (full) {
        // Waits for everything queued before it; a failure stays as quiet
        // as a posted one's.
        Call([&op] {
            try {
                op();
            } catch (...) {
            }
        });
        return;
    }
    auto* item = new TItem;
    item->FOperation = std::move(op);
    item->FPosted = true;
    Queue(item);
}

std::size_t TGuiHandoff::Queued() const {
    std::lock_guard lock(FMutex);
    return FQueue.size();
}

std::size_t TGuiHandoff::Waiting() const {
    std::lock_guard lock(FMutex);
    return static_cast<std::size_t>(
        std::count_if(FQueue.begin(), FQueue.end(), [](const TItem* item) { return !item->FPosted; }));
}

std::size_t TGuiHandoff::Drain() {
    std::size_t ran = 0;
    for (;;) {
        TItem* item;
        {
            std::lock_guard lock(FMutex);
            if (FQueue.empty()) break;
            item = FQueue.front();
            FQueue.pop_front();
        }
        std::exception_ptr error;
        try {
            item->FOperation();
        } catch (...) {
            error = std::current_exception();
        }
        ++ran;
        if (item->FPosted) {
            delete item;  // a failed light change has nobody to tell
            continue;
        }
        {
            std::lock_guard lock(FMutex);
            item->FError = std::move(error);  // only the caller may hold it now
            item->FDone = true;
        }
        FDone.notify_all();
    }
    return ran;
}

void TGuiHandoff::WaitServing(const std::function<bool()>& done, std::chrono::milliseconds poll) {
    for (;;) {
        Drain();
        if (done()) return;
        std::unique_lock lock(FMutex);
        FQueued.wait_for(lock, poll, [&] { return !FQueue.empty() || FNudged; });
        FNudged = false;
    }
}

void TGuiHandoff::Nudge() {
    // Notified under the lock: the waiter may return and destroy this object
    // as soon as it can take the lock again.
    std::lock_guard lock(FMutex);
    FNudged = true;
    FQueued.notify_all();
}

}  // namespace varnel
