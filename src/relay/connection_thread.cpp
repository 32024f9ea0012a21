#include "relay/connection_thread.h"

#include <pthread.h>
#include <signal.h>

#include <memory>

#include "relay/relay_loop.h"
#include "relay/thread_name.h"

namespace varnel {

TConnectionEntry::TConnectionEntry(TSocket&& socket) : FSocket(std::move(socket)) {}

TConnectionEntry::~TConnectionEntry() = default;

TConnectionThread::TConnectionThread(TConnectionContext& listener, TConnectionEntry& entry)
    : FListener(listener), FEntry(entry) {}

TConnectionThread::~TConnectionThread() {
    Join();
}

void TConnectionThread::Start() {
    FThread = std::thread([this] {
        NameThisThread("varnel-relay");
        // OpenSSL writes to the server's socket without MSG_NOSIGNAL: a server
        // gone mid-write must fail that write (EPIPE), not end the program.
        // SIGPIPE goes to the thread that wrote, so blocking it here is enough.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Execute();
    });
}

void TConnectionThread::Stop() {
    FEntry.RequestStop();
}

void TConnectionThread::Join() {
    if (FThread.joinable()) FThread.join();
}

void TConnectionThread::Execute() {
    try {
        auto relay = std::make_unique<TRelayLoop>(FListener, FEntry);
        // Unlisted before the relay is freed, however Run ends: the accept
        // thread reads a listed relay's idle time under the list's lock.
        struct TUnlist {
            TConnectionContext& Listener;
            TConnectionEntry& Entry;
            ~TUnlist() { Listener.SetRelay(Entry, nullptr); }
        };
        FListener.SetRelay(FEntry, relay.get());
        const TUnlist unlist{FListener, FEntry};
        relay->Run();
    } catch (...) {
        // No row or no memory for the relay: the connection closes unserved.
    }
    FEntry.Close();
    // The very last act: after it the listener may join and free this thread.
    FListener.Release(FEntry);
}

}  // namespace varnel
