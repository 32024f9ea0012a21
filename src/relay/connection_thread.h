#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "relay/connection_context.h"
#include "relay/connection_entry.h"
#include "relay/relay_constants.h"
#include "relay/relay_thread.h"

namespace varnel {

// The connection thread of one accepted newsreader connection: checks the
// limit, creates and starts the relay, queues the newsreader's bytes in the
// relay's FRequestBuffer, and at the end stops and destroys the relay.
// Owned by its entry; started by the listener's accept thread and joined by
// the listener once its work has ended.
class TConnectionThread {
public:
    TConnectionThread(TConnectionContext& listener, TConnectionEntry& entry);
    ~TConnectionThread();  // joins
    TConnectionThread(const TConnectionThread&) = delete;
    TConnectionThread& operator=(const TConnectionThread&) = delete;

    void Start();
    void Stop();  // marks to stop and wakes the thread
    void Join();

private:
    void Execute();
    bool SetUp();
    void ReadLoop();
    void TearDown();

    TConnectionContext& FListener;
    TConnectionEntry& FEntry;
    std::unique_ptr<TRelayThread> FRelay;
    std::array<char, kNewsreaderReadSize> FReadBuffer;  // not cleared: only what a read gave is used
    std::atomic<bool> FStopRequested{false};
    std::thread FThread;
};

}  // namespace varnel
