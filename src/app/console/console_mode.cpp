#include "app/console/console_mode.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/cmdline/startup_settings.h"
#include "app/console/console_strip.h"
#include "service/gui_handoff.h"
#include "service/relay_service.h"
#include "service/relay_settings.h"

namespace varnel {

TConsoleSettings LoadConsoleSettings(const TCommandLineOverrides& overrides, std::string& problem,
                                     const std::filesystem::path& database) {
    const TLoadedSettings loaded = LoadStartupSettings(overrides, database);
    // As in the window: a value that cannot be read is named, the rest loads.
    problem.clear();
    const auto say = [&problem](const std::string& line) {
        if (line.empty()) return;
        if (!problem.empty()) problem.push_back('\n');
        problem.append(line);
    };
    say(loaded.StoreProblem);
    say(loaded.StoreUnavailable);
    for (const std::string& line : loaded.Skipped) say(line);
    TConsoleSettings settings;
    settings.RelayBlocked = loaded.RelayBlocked || loaded.TlsUnknown;
    if (loaded.TlsUnknown) say("Say which on the command line: /tls for TLS, /tls:off for plain text");
    settings.Values = loaded.Values;
    TAllowedClientsSetting allowed = AllowedClientsFrom(settings.Values.AllowedClients);
    settings.AllowedClients = std::move(allowed.Clients);
    if (!allowed.Problem.empty()) say(PrintableName(allowed.Problem));
    return settings;
}

namespace {

// Turns SIGINT and SIGTERM into a flag the serving loop sees. The signals
// are blocked in every thread and taken here with sigwait(), so no handler
// has to be async-signal-safe. Owned by RunConsoleMode, which makes it
// before any other thread so that every thread inherits the mask.
class TStopSignals {
public:
    TStopSignals() {
        sigemptyset(&FSet);
        sigaddset(&FSet, SIGINT);
        sigaddset(&FSet, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &FSet, &FPrevious);
        FThread = std::thread([this] {
            int signal = 0;
            sigwait(&FSet, &signal);
            FReceived = true;
            std::lock_guard lock(FLock);
            if (FHandoff != nullptr) FHandoff->Nudge();
        });
    }
    ~TStopSignals() {
        // Wakes the waiting thread if no signal came (the listen failed).
        // The signal goes to the waiting thread alone, which has it blocked
        // and takes it in sigwait: nothing is terminated.
        if (!FReceived)
            pthread_kill(FThread.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
        FThread.join();
        pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    bool Received() const { return FReceived; }
    // The hand-off a signal wakes from its wait; null: none (before it goes).
    void Wake(TGuiHandoff* handoff) {
        std::lock_guard lock(FLock);
        FHandoff = handoff;
    }

private:
    sigset_t FSet{};
    sigset_t FPrevious{};
    std::atomic<bool> FReceived{false};
    std::mutex FLock;
    TGuiHandoff* FHandoff = nullptr;
    std::thread FThread;
};

// While it lives, a stop signal wakes the service's hand-off.
class TSignalWake {
public:
    TSignalWake(TStopSignals& signals, TGuiHandoff& handoff) : FSignals(signals) { FSignals.Wake(&handoff); }
    ~TSignalWake() { FSignals.Wake(nullptr); }
    TSignalWake(const TSignalWake&) = delete;
    TSignalWake& operator=(const TSignalWake&) = delete;

private:
    TStopSignals& FSignals;
};

}  // namespace

int RunConsoleMode(const TConsoleSettings& settings, std::FILE* out, std::FILE* err) {
    if (settings.Values.AddressText.empty()) {
        std::fprintf(err, "No server to connect to\nGive one: varnel /console /address:news.example.com\n");
        return 1;
    }
    // A closed output must not end the process: the writes say EPIPE and
    // the console stops printing, the relays go on.
    ::signal(SIGPIPE, SIG_IGN);
    TStopSignals signals;
    TConsoleStrip strip(out, ::isatty(::fileno(out)) == 1);
    // This thread plays the GUI thread: it serves the service's hand-off.
    // The window's indicator options are about its rows; a terminal always
    // gets names and progress. Decoding and the check follow what is stored.
    TRelayService service(&strip);
    const TSignalWake wake(signals, service.Handoff());
    service.Subscribe(strip);
    const TTranscodeOptions transcode = TranscodeOptionsOf(settings.Values.Options);
    service.SetTranscodeOptions(transcode);
    service.SetTrustedCertificates(settings.Values.TrustedCertificates);
    service.SetAllowedClients(settings.AllowedClients);
    try {
        service.Start(settings.Values);
    } catch (const std::exception& error) {
        std::fprintf(err, "%s\n", error.what());
        return 1;
    }
    const TConnectionSettings& connection = service.ConnectionSettings();
    std::string local = service.NewsreaderAddress() + ":" + std::to_string(service.ListeningPort());
    strip.Event("Varnel: newsreaders connect to " + local + ", relayed to " +
                PrintableName(connection.RemoteAddress) + ":" + std::to_string(connection.RemotePort) +
                (connection.UseTls ? " over TLS" : "") +
                (!transcode.Decode                             ? " (yEnc passed unchanged)"
                 : transcode.Attachments == TAttachments::Mime ? " (yEnc decoded to MIME attachments)"
                                                               : " (yEnc decoded to UU)"));
    service.Handoff().WaitServing([&] { return signals.Received(); }, std::chrono::hours(1));
    service.Stop();
    strip.Event("Varnel: stopped");
    return 0;
}

}  // namespace varnel
