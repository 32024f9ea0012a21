#pragma once

// What the relay tests share: a GUI thread of their own, an indicator strip
// that records what its rows are asked to do and the lines a connection's
// events give, and a listener wired to both.

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "relay/listener.h"
#include "relay/relay_loop.h"
#include "service/activity_text.h"
#include "service/gui_handoff.h"
#include "service/indicator_row.h"
#include "service/indicator_rows.h"

namespace varnel::test {

// Counts and remembers every row operation; all of them run on the GUI thread
// while tests read the figures from theirs. As the console's strip does, it
// takes the connections' events: its rows are made and shown through
// TIndicatorRows, and the lines and failures are recorded as the console
// would print them.
class TRecordingStrip final : public TIndicatorStrip, public TConnectionEventSink {
public:
    TRecordingStrip() : FShown(std::make_unique<TIndicatorRows>(*this, TShowOptions{})) {}
    ~TRecordingStrip() override { FShown.reset(); }
    TRecordingStrip(const TRecordingStrip&) = delete;
    TRecordingStrip& operator=(const TRecordingStrip&) = delete;

    // Before any connection, or on the GUI thread.
    void SetOptions(const TShowOptions& options) { FShown->SetOptions(options); }

    void ConnectionEvent(const TConnectionEvent& event) override {
        FShown->ConnectionEvent(event);
        switch (event.Kind()) {
            case TConnectionEventKind::BlockChecked:
                if (!event.Get<TBlockCheckedEvent>().OnArticleLine)
                    AddLine(BlockCheckText(event.Get<TBlockCheckedEvent>().Check));
                return;
            case TConnectionEventKind::Article:
                AddLine(ArticleText(event.Get<TArticleEvent>().Report));
                return;
            case TConnectionEventKind::Note:
                AddLine(event.Get<TNoteEvent>().Text);
                return;
            case TConnectionEventKind::ConnectFailed:
                Record("ShowConnectFailure",
                       [&](TFigures& f) { f.Failures.push_back(event.Get<TConnectFailedEvent>().Failure); });
                return;
            case TConnectionEventKind::Closed:
                Record("Closed",
                       [&](TFigures& f) { f.CloseReasons.push_back(event.Get<TClosedEvent>().Reason); });
                return;
            case TConnectionEventKind::Refused:
                Record("Refused",
                       [&](TFigures& f) { f.RefusedPeers.push_back(event.Get<TRefusedEvent>().Address); });
                return;
            case TConnectionEventKind::TurnedAway:
                Record("TurnedAway",
                       [&](TFigures& f) { f.TurnedAway.push_back(event.Get<TTurnedAwayEvent>().Reason); });
                return;
            default:
                return;
        }
    }

    struct TFigures {
        int Created = 0;
        int Alive = 0;
        std::map<std::string, int> Operations;
        std::vector<TShowOptions> Layouts;
        std::vector<int> Positions;
        std::vector<TByteString> Names;
        bool SendLit = false;
        bool ReceiveLit = false;
        std::vector<std::string> Checks;  // "label: verdict"
        std::vector<TConnectFailure> Failures;
        std::vector<std::string> ActivityLines;
        std::vector<std::string> CloseReasons;  // one per closed connection, empty for a plain close
        std::vector<std::string> RefusedPeers;  // the listener's notices: each peer's address
        std::vector<std::string> TurnedAway;    // and why each was turned away
    };

    std::unique_ptr<TIndicatorRow> CreateIndicator() override {
        std::lock_guard lock(FMutex);
        ++FFigures.Created;
        ++FFigures.Alive;
        return std::make_unique<TRow>(*this);
    }

    TFigures Figures() const {
        std::lock_guard lock(FMutex);
        return FFigures;
    }
    int Count(const std::string& operation) const {
        std::lock_guard lock(FMutex);
        auto it = FFigures.Operations.find(operation);
        return it == FFigures.Operations.end() ? 0 : it->second;
    }
    int Alive() const { return Figures().Alive; }

private:
    class TRow final : public TIndicatorRow {
    public:
        explicit TRow(TRecordingStrip& strip) : FStrip(strip) {}
        ~TRow() override {
            FStrip.Record("~TIndicatorRow", [](TFigures& f) { --f.Alive; });
        }
        void LayoutIndicator(const TShowOptions& options, const TByteString&) override {
            FStrip.Record("LayoutIndicator", [&](TFigures& f) { f.Layouts.push_back(options); });
        }
        void ShowIndicatorName(const TByteString& name) override {
            FStrip.Record("ShowIndicatorName", [&](TFigures& f) { f.Names.push_back(name); });
        }
        void ClearIndicatorName() override {
            FStrip.Record("ClearIndicatorName", [](TFigures& f) { f.Names.emplace_back(); });
        }
        void SetProgressPosition(int position) override {
            FStrip.Record("SetProgressPosition", [&](TFigures& f) { f.Positions.push_back(position); });
        }
        void SetSendLight(bool on) override {
            FStrip.Record("SetSendLight", [&](TFigures& f) { f.SendLit = on; });
        }
        void SetReceiveLight(bool on) override {
            FStrip.Record("SetReceiveLight", [&](TFigures& f) { f.ReceiveLit = on; });
        }
        void ShowBlockCheck(const TBlockCheck& check) override {
            FStrip.Record("ShowBlockCheck", [&](TFigures& f) {
                f.Checks.push_back(BlockLabel(check) + ": " + BlockResultText(check));
            });
        }

    private:
        TRecordingStrip& FStrip;
    };

    void AddLine(const std::string& line) {
        Record("ShowActivityLine", [&](TFigures& f) { f.ActivityLines.push_back(line); });
    }
    void Record(const std::string& operation, const std::function<void(TFigures&)>& change) {
        std::lock_guard lock(FMutex);
        ++FFigures.Operations[operation];
        change(FFigures);
    }

    mutable std::mutex FMutex;
    TFigures FFigures;
    std::unique_ptr<TIndicatorRows> FShown;  // owns the rows: goes first
};

// Bytes a socket was given to send that its peer has not taken yet: while
// there are any, the peer's side of the connection is readable or full.
inline std::size_t UnsentBytes(int fd) {
    int unsent = 0;
    return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 ? static_cast<std::size_t>(unsent) : 0;
}

// A thread that plays the GUI thread: it owns the hand-off and serves it
// until the object goes away. Run() executes code there and waits for it.
class TGuiThread {
public:
    TGuiThread() {
        std::promise<TGuiHandoff*> ready;
        auto handoffReady = ready.get_future();
        FThread = std::thread([this, &ready, nudged = FNudged.get_future()] {
            TGuiHandoff handoff;
            ready.set_value(&handoff);
            handoff.WaitServing([this] { return FStop.load(); });
            // The stop may be seen before the destructor's Nudge() is done
            // with the hand-off: it stays until then.
            nudged.wait();
        });
        FHandoff = handoffReady.get();
    }
    ~TGuiThread() {
        FStop = true;
        FHandoff->Nudge();
        FNudged.set_value();
        FThread.join();
    }
    TGuiThread(const TGuiThread&) = delete;
    TGuiThread& operator=(const TGuiThread&) = delete;

    TGuiHandoff& Handoff() { return *FHandoff; }
    void Run(const std::function<void()>& work) { FHandoff->Call(work); }

private:
    std::atomic<bool> FStop{false};
    std::promise<void> FNudged;
    TGuiHandoff* FHandoff = nullptr;
    std::thread FThread;
};

// A listener on the GUI thread in front of a loopback news server.
class TRelayHarness {
public:
    explicit TRelayHarness(TLoopbackNewsServer::TScript script, TShowOptions show = {.ShowProgressBar = false,
                                                                                     .ShowLights = false,
                                                                                     .ShowFilename = false})
        : FShow(show), FServer(std::make_unique<TLoopbackNewsServer>(std::move(script))) {
        Start(FServer->Port());
    }
    // A listener whose news server is at remotePort (nobody may listen there).
    explicit TRelayHarness(int remotePort) { Start(remotePort); }
    // A listener with these settings in front of whatever they name.
    explicit TRelayHarness(const TConnectionSettings& settings) { Start(settings); }
    ~TRelayHarness() { Stop(); }

    void Stop() {
        if (FListener) FGui.Run([this] { FListener.reset(); });
    }
    TListener& Listener() { return *FListener; }
    TRecordingStrip& Strip() { return FStrip; }
    TGuiThread& Gui() { return FGui; }
    // As the service does: the relays follow them from their next pass.
    void SetTranscodeOptions(const TTranscodeOptions& options) {
        FTranscode.Store(options);
        FGui.Run([this] { FListener->WakeRelays(); });
    }
    TLoopbackNewsServer& Server() { return *FServer; }
    // What the listener told the user of each newsreader it turned away: a
    // call through the GUI thread first takes every notice sent so far.
    std::vector<std::string> TurnedAway() {
        FGui.Run([] {});
        return FStrip.Figures().TurnedAway;
    }
    int Port() const { return FPort; }
    TPeerSocket Connect() const { return TPeerSocket::Connect(FPort); }

    // Waits until `count` rows are alive (the listener's entries follow them).
    // Rows come and go with events the GUI thread takes in turn: a call
    // through it first lets every event sent so far arrive (a relay sends
    // Opened before its newsreader can see a greeting), so a row not yet
    // made never passes for one already gone.
    bool WaitRows(int count, std::chrono::milliseconds timeout = 5s) {
        FGui.Run([] {});
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (FStrip.Alive() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        // A row goes while the GUI thread is still inside its Closed event;
        // what that event records after it (the close reason) is there once
        // the GUI thread has taken a call after it.
        FGui.Run([] {});
        return true;
    }

    // What the one relay there is holds for each side, as its last pass left it.
    struct THeld {
        std::size_t Requests = 0;
        std::size_t Replies = 0;
        bool operator==(const THeld&) const = default;
    };
    THeld Held() {
        THeld held;
        FGui.Run([&] {
            FListener->ForEachRelay([&](TRelayLoop& relay) {
                held = {relay.RequestBytesWaiting(), relay.ReplyBytesWaiting()};
            });
        });
        return held;
    }

    // Returns once the one relay there is has ended a pass that began after
    // the call: it is woken twice, and the
    // pass after the one that ended first has polled every socket the relay
    // wanted since. A byte it would take from a socket that stayed readable
    // meanwhile, it has taken by then. False when it did not pass in time.
    bool PassAfterNow(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (int wake = 0; wake < 2; ++wake) {
            const std::uint64_t ended = WakeRelay();
            while (PassesEnded() <= ended) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                std::this_thread::sleep_for(1ms);
            }
        }
        return true;
    }

private:
    // The passes the relay had ended when it was woken.
    std::uint64_t WakeRelay() {
        std::uint64_t ended = 0;
        FGui.Run([&] {
            FListener->ForEachRelay([&](TRelayLoop& relay) {
                ended = relay.PassesEnded();
                relay.Wake();
            });
        });
        return ended;
    }
    std::uint64_t PassesEnded() {
        std::uint64_t ended = 0;
        FGui.Run([&] { FListener->ForEachRelay([&](TRelayLoop& relay) { ended = relay.PassesEnded(); }); });
        return ended;
    }

    void Start(int remotePort) { Start(TConnectionSettings{"127.0.0.1", remotePort, 0}); }
    void Start(const TConnectionSettings& settings) {
        FGui.Run([&] {
            FStrip.SetOptions(FShow);
            FListener = std::make_unique<TListener>(FGui.Handoff(), &FStrip, FTranscode);
            FListener->SetConnectionSettings(settings);
            FListener->StartListening(0, true);
            FPort = FListener->ListeningPort();
        });
    }

    TRecordingStrip FStrip;
    TShowOptions FShow{.ShowProgressBar = false, .ShowLights = false, .ShowFilename = false};
    TTranscodeSnapshot FTranscode;
    TGuiThread FGui;
    std::unique_ptr<TLoopbackNewsServer> FServer;
    std::unique_ptr<TListener> FListener;
    int FPort = 0;
};

}  // namespace varnel::test
