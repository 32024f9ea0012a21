#include "relay/connection_thread.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "relay/thread_name.h"

namespace varnel {

TConnectionEntry::TConnectionEntry(TSocket socket) : FSocket(std::move(socket)) {}

TConnectionEntry::~TConnectionEntry() = default;

TConnectionThread::TConnectionThread(TConnectionContext& listener, TConnectionEntry& entry)
    : FListener(listener), FEntry(entry) {}

TConnectionThread::~TConnectionThread() {
    Join();
}

void TConnectionThread::Start() {
    FThread = std::thread([this] {
        NameThisThread("varnel-reader");
        Execute();
    });
}

void TConnectionThread::Stop() {
    FStopRequested = true;
    FEntry.Wake().Signal();
}

void TConnectionThread::Join() {
    if (FThread.joinable()) FThread.join();
}

void TConnectionThread::Execute() {
    if (SetUp()) ReadLoop();
    TearDown();
    // The very last act: after it the listener may join and free this thread.
    FListener.Release(FEntry);
}

bool TConnectionThread::SetUp() {
    try {
        SetReadTimeout(FEntry.Fd(), static_cast<int>(kReadCompletionTimeout.count()));
        const TIndicatorFlags flags = FListener.CurrentFlags();
        FRelay = std::make_unique<TRelayThread>(FListener.Handoff(), FListener.Strip(), FEntry, flags,
                                                FListener.Activity(), FEntry.FNumber);
        const TConnectionSettings& settings = FListener.ConnectionSettings();
        FRelay->SetServer(settings);
        FListener.SetRelay(FEntry, FRelay.get());
        // An option toggled while the row was being created walked the relays
        // before this one was listed: hand it the options as they are now.
        const TIndicatorFlags now = FListener.CurrentFlags();
        if (!(now == flags)) FRelay->PostIndicatorFlags(now);
        FRelay->Start();
        return true;
    } catch (...) {
        return false;
    }
}

void TConnectionThread::ReadLoop() {
    bool holdBack = false;  // FRequestBuffer is full: let TCP slow the newsreader down
    while (!FStopRequested && FEntry.Open()) {
        short ready = PollWithWake(FEntry.Fd(), holdBack ? 0 : POLLIN, FEntry.Wake(), -1);
        if (holdBack) {
            // The relay signals when the buffer has drained below the limit.
            if (ready & (POLLHUP | POLLERR)) return;
            holdBack = FRelay->RequestBytesWaiting() >= kRequestBufferLimit;
            continue;
        }
        if (!ready) continue;
        ssize_t received = ::recv(FEntry.Fd(), FReadBuffer.data(), FReadBuffer.size(), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return;  // closed, failed, or no data within the time-out
        std::size_t waiting =
            FRelay->AppendRequest(TByteView(FReadBuffer.data(), static_cast<std::size_t>(received)));
        holdBack = waiting >= kRequestBufferLimit;
    }
}

void TConnectionThread::TearDown() {
    if (!FRelay) return;
    FListener.SetRelay(FEntry, nullptr);
    // Closing first also frees a relay blocked writing to a newsreader that
    // stopped reading.
    FEntry.Close();
    FRelay->Stop();
    FRelay->Wait();
    FRelay.reset();
}

}  // namespace varnel
