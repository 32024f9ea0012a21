#pragma once

#include <pthread.h>

namespace varnel {

// Names the calling thread as top -H, perf and /proc show it ("varnel-relay"),
// so the time a connection costs can be told from the rest of a process.
// At most 15 characters.
inline void NameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

}  // namespace varnel
