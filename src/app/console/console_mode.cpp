#include "app/console/console_mode.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/cmdline/startup_settings.h"
#include "app/console/console_strip.h"
#include "relay/gui_handoff.h"
#include "relay/listener.h"
#include "relay/local_address.h"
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
    const TStoredSettings& stored = loaded.Values;
    TConsoleSettings settings;
    settings.RelayBlocked = loaded.RelayBlocked;
    settings.Connection =
        ConnectionSettingsFrom(stored, std::make_shared<TCertificatePins>(stored.TrustedCertificates));
    settings.RunLocally = stored.Options[TOption::RunLocally];
    // The window's indicator options are about its rows; a terminal always
    // gets names and progress. Decoding and the check follow what is stored.
    settings.Options = TConnectionOptions{};
    settings.Options.Decode = stored.Options[TOption::Decode];
    settings.Options.CheckCrc = stored.Options[TOption::CheckCrc];
    TAllowedClientsSetting allowed = AllowedClientsFrom(stored.AllowedClients);
    settings.AllowedClients = std::move(allowed.Clients);
    if (!allowed.Problem.empty()) say(PrintableName(allowed.Problem));
    return settings;
}

namespace {

// Turns SIGINT and SIGTERM into a flag the serving loop sees. The signals
// are blocked in every thread and taken here with sigwait(), so no handler
// has to be async-signal-safe. Owned by RunConsoleMode.
class TStopSignals {
public:
    explicit TStopSignals(TGuiHandoff& handoff) : FHandoff(handoff) {
        sigemptyset(&FSet);
        sigaddset(&FSet, SIGINT);
        sigaddset(&FSet, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &FSet, &FPrevious);
        FThread = std::thread([this] {
            int signal = 0;
            sigwait(&FSet, &signal);
            FReceived = true;
            FHandoff.Nudge();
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

private:
    TGuiHandoff& FHandoff;
    sigset_t FSet{};
    sigset_t FPrevious{};
    std::atomic<bool> FReceived{false};
    std::thread FThread;
};

}  // namespace

int RunConsoleMode(const TConsoleSettings& settings, std::FILE* out, std::FILE* err) {
    const TConnectionSettings& connection = settings.Connection;
    if (connection.RemoteAddress.empty()) {
        std::fprintf(err, "No server to connect to\nGive one: varnel /console /address:news.example.com\n");
        return 1;
    }
    // A closed output must not end the process: the writes say EPIPE and
    // the console stops printing, the relays go on.
    ::signal(SIGPIPE, SIG_IGN);
    // This thread plays the GUI thread: it serves the rows' hand-offs.
    TGuiHandoff handoff;
    TStopSignals signals(handoff);
    TConsoleStrip strip(out, ::isatty(::fileno(out)) == 1);
    TSharedConnectionOptions options;
    options.Store(settings.Options);
    TListener listener(handoff, &strip, options);
    listener.SetConnectionSettings(connection);
    listener.SetAllowedClients(settings.AllowedClients);
    try {
        listener.StartListening(connection.LocalPort, settings.RunLocally);
    } catch (const std::exception& error) {
        std::fprintf(err, "%s\n", error.what());
        return 1;
    }
    // On all interfaces, say where other machines find it, not "0.0.0.0".
    const TByteString address = settings.RunLocally ? listener.ListeningAddress() : LookupLocalAddress();
    std::string local = address + ":" + std::to_string(listener.ListeningPort());
    strip.Event("Varnel: newsreaders connect to " + local + ", relayed to " +
                PrintableName(connection.RemoteAddress) + ":" + std::to_string(connection.RemotePort) +
                (connection.UseTls ? " over TLS" : "") +
                (settings.Options.Decode ? " (yEnc decoded to UU)" : " (yEnc passed unchanged)"));
    handoff.WaitServing([&] { return signals.Received(); }, std::chrono::hours(1));
    listener.StopListening();
    strip.Event("Varnel: stopped");
    return 0;
}

}  // namespace varnel
