#include "file_server_thread.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "proxy_server.h"

namespace varnel {

TConnectionEntry::TConnectionEntry(TSocket socket) : FSocket(std::move(socket)) {}

TConnectionEntry::~TConnectionEntry() = default;

TFileServerThread::TFileServerThread(TProxyServer& server, TConnectionEntry& entry)
    : FServer(server), FEntry(entry) {}

TFileServerThread::~TFileServerThread() { Join(); }

void TFileServerThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TFileServerThread::Stop() {
    FStopRequested = true;
    FEntry.Wake().Signal();
}

void TFileServerThread::Join() {
    if (FThread.joinable()) FThread.join();
}

void TFileServerThread::Execute() {
    // Over the limit: closed without a byte read or written, and no relay.
    if (FServer.OpenConnectionCount() <= ConnectionLimit && SetUp()) ReadLoop();
    TearDown();
    // The very last act: after it the listener may join and free this thread.
    FServer.Release(FEntry);
}

bool TFileServerThread::SetUp() {
    try {
        SetReadTimeout(FEntry.Fd(), static_cast<int>(kReadCompletionTimeout.count()));
        TIndicatorFlags flags = FServer.FOptions.Load();
        FRelay = std::make_unique<TClientThread>(FServer.FHandoff, FServer.FStrip, FEntry,
                                                 flags.FShowProgressBar, flags.FShowLights,
                                                 flags.FShowFilename, flags.FDecode);
        FRelay->SetServer(FServer.FSettings.RemoteAddress, FServer.FSettings.RemotePort);
        FServer.SetRelay(FEntry, FRelay.get());
        // An option toggled while the row was being created walked the relays
        // before this one was listed: hand it the options as they are now.
        const TIndicatorFlags now = FServer.FOptions.Load();
        if (!(now == flags))
            FRelay->PostIndicatorFlags(now.FShowProgressBar, now.FShowLights, now.FShowFilename, now.FDecode);
        FRelay->Start();
        return true;
    } catch (...) {
        return false;
    }
}

void TFileServerThread::ReadLoop() {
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
        std::size_t waiting = FRelay->AppendRequest(TByteView(FReadBuffer.data(), static_cast<std::size_t>(received)));
        holdBack = waiting >= kRequestBufferLimit;
    }
}

void TFileServerThread::TearDown() {
    if (!FRelay) return;
    FServer.SetRelay(FEntry, nullptr);
    // Closing first also frees a relay blocked writing to a newsreader that
    // stopped reading.
    FEntry.Close();
    FRelay->Stop();
    FRelay->Wait();
    FRelay.reset();
}

}  // namespace varnel
