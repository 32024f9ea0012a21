#include "relay/event_channel.h"

#include <utility>

namespace varnel {

namespace {

// A later value of the same kind: bytes add up, the rest replace.
void Merge(TConnectionEvent& waiting, TConnectionEvent&& later) {
    if (later.Kind() == TConnectionEventKind::Bytes) {
        TBytesEvent& bytes = waiting.Get<TBytesEvent>();
        bytes.FromServer += later.Get<TBytesEvent>().FromServer;
        bytes.ToNewsreader += later.Get<TBytesEvent>().ToNewsreader;
        return;
    }
    waiting = std::move(later);
}

}  // namespace

TEventChannel::TEventChannel(THandoff& handoff, TConnectionEventSink* sink) : FHandoff(handoff) {
    if (sink == nullptr) return;
    FShared = std::make_shared<TShared>();
    FShared->Sink = sink;
}

TEventChannel::~TEventChannel() {
    SetRoomSignal(nullptr);
}

void TEventChannel::Send(TConnectionEvent event) {
    if (!FShared) return;
    bool post = false;
    {
        std::lock_guard lock(FShared->Lock);
        auto& queue = FShared->Queue;
        // The waiting value of the same kind, if no kept event came after it.
        auto waiting = queue.rbegin();
        if (IsLatestValue(event.Kind())) {
            while (waiting != queue.rend() && IsLatestValue(waiting->Kind()) &&
                   waiting->Kind() != event.Kind())
                ++waiting;
        } else {
            ++FShared->Kept;
        }
        if (IsLatestValue(event.Kind()) && waiting != queue.rend() && waiting->Kind() == event.Kind())
            Merge(*waiting, std::move(event));
        else
            queue.push_back(std::move(event));
        post = !std::exchange(FShared->Posted, true);
    }
    // The delivery holds the queue, so events sent just before the relay
    // ends still arrive.
    if (post) FHandoff.Post([shared = FShared] { shared->Deliver(); });
}

bool TEventChannel::Full() const {
    if (!FShared) return false;
    std::lock_guard lock(FShared->Lock);
    return FShared->Kept >= kKeptLimit;
}

void TEventChannel::SetRoomSignal(const TWakeEvent* room) {
    if (!FShared) return;
    std::lock_guard lock(FShared->Lock);
    FShared->Room = room;
}

std::size_t TEventChannel::Waiting() const {
    if (!FShared) return 0;
    std::lock_guard lock(FShared->Lock);
    return FShared->Queue.size();
}

void TEventChannel::TShared::Deliver() {
    std::deque<TConnectionEvent> events;
    {
        std::lock_guard lock(Lock);
        events.swap(Queue);
        // Signalled under the lock: the relay clears the signal under it
        // before the signal's owner goes.
        if (Kept >= kKeptLimit && Room != nullptr) Room->Signal();
        Kept = 0;
        Posted = false;
    }
    for (const TConnectionEvent& event : events) {
        try {
            Sink->ConnectionEvent(event);
        } catch (...) {
            // A row or a log that failed has nobody to tell; the next event goes on.
        }
    }
}

}  // namespace varnel
