#pragma once

#include <thread>

#include "relay/connection_context.h"
#include "relay/connection_entry.h"

namespace varnel {

// The one thread of an accepted newsreader connection: it makes the relay
// loop, runs it to the connection's end and destroys it. Owned by its entry; started by the listener's accept
// thread and joined by the listener once its work has ended.
class TConnectionThread {
public:
    TConnectionThread(TConnectionContext& listener, TConnectionEntry& entry);
    ~TConnectionThread();  // joins
    TConnectionThread(const TConnectionThread&) = delete;
    TConnectionThread& operator=(const TConnectionThread&) = delete;

    void Start();
    void Stop();  // the connection ends at once
    void Join();

private:
    void Execute();

    TConnectionContext& FListener;
    TConnectionEntry& FEntry;
    std::thread FThread;
};

}  // namespace varnel
